#pragma once

#include "result.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <memory>

namespace quillmark::support {

// The listening socket of the HTTP servers: bound with the given port, or one the system picks,
// handing each connection over on a strand of its own, and backing off for a moment
// when accepting fails (out of descriptors) instead of spinning on the error. The
// acceptor lives on its own strand; the io_context must outlive the listener, and the
// listener must outlive the threads that run the context.
class TcpListener {
public:
    using OnConnection = std::function<void(boost::asio::ip::tcp::socket)>;

    static Result<std::unique_ptr<TcpListener>> bind(boost::asio::io_context&, boost::asio::ip::address const&, unsigned short port = 0);

    boost::asio::ip::tcp::endpoint const& endpoint() const { return m_endpoint; }
    // The listener's strand; work posted here is ordered with accepting and closing.
    boost::asio::any_io_executor executor() const { return m_strand; }

    void start(OnConnection);
    // Stops accepting. Safe from any thread: the close runs on the listener's strand.
    void close();

private:
    explicit TcpListener(boost::asio::io_context&);
    void accept();

    boost::asio::io_context& m_context;
    boost::asio::any_io_executor m_strand;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry_timer;
    boost::asio::ip::tcp::endpoint m_endpoint;
    OnConnection m_on_connection;
};

} // namespace quillmark::support
