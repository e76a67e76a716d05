/*
 * Chooses the address for the LAN server: a non-empty override wins, otherwise the system's own
 * route choice decides. An override that does not parse is an error, with no fallback to
 * discovery.
 */
#include "lan_address.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <cstdlib>

namespace quillmark::present {

namespace asio = boost::asio;

Result<asio::ip::address> find_lan_address()
{
    if (char const* configured = std::getenv(lan_bind_variable); configured && *configured) {
        boost::system::error_code error;
        auto address = asio::ip::make_address(configured, error);
        if (error)
            return Error::from(std::string(lan_bind_variable) + ": " + error.message());
        return address;
    }

    asio::io_context context;
    asio::ip::udp::socket socket(context);
    boost::system::error_code error;
    socket.open(asio::ip::udp::v4(), error);
    if (!error)
        socket.bind({ asio::ip::address_v4::any(), 0 }, error);
    if (error)
        return Error::from(error.message());
    // The socket is bound to the wildcard address, so only after connecting does local_endpoint
    // name a concrete interface. A failure here is reported as having no LAN interface.
    socket.connect({ asio::ip::make_address_v4("224.0.0.1"), 9 }, error);
    if (error)
        return Error::from(no_lan_interface_error);
    auto local = socket.local_endpoint(error);
    if (error)
        return Error::from(error.message());
    return local.address();
}

} // namespace quillmark::present
