/*
 * Opens a listening socket and passes accepted connections to a callback. bind() does the setup
 * synchronously, then start() stores the callback and begins a loop in which accept() re-arms
 * itself after each connection. Accepting, retrying and closing all run on one strand, so they
 * need no lock.
 */
#include "tcp_listener.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>

namespace quillmark::support {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr auto accept_retry_delay = std::chrono::milliseconds(50);

}

TcpListener::TcpListener(asio::io_context& context)
    : m_context(context)
    , m_strand(asio::make_strand(context))
    , m_acceptor(m_strand)
    , m_retry_timer(m_strand)
{
}

Result<std::unique_ptr<TcpListener>> TcpListener::bind(asio::io_context& context, asio::ip::address const& address, unsigned short port)
{
    auto listener = std::unique_ptr<TcpListener>(new TcpListener(context));
    boost::system::error_code error;
    tcp::endpoint endpoint(address, port);
    listener->m_acceptor.open(endpoint.protocol(), error);
    // A service restarted on its fixed port must not wait for old connections to time out.
    if (!error && port != 0)
        listener->m_acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        listener->m_acceptor.bind(endpoint, error);
    if (!error)
        listener->m_acceptor.listen(asio::socket_base::max_listen_connections, error);
    // With port 0 this is where the chosen port becomes known.
    if (!error)
        listener->m_endpoint = listener->m_acceptor.local_endpoint(error);
    if (error)
        return Error::from(error.message());
    return listener;
}

void TcpListener::start(OnConnection on_connection)
{
    m_on_connection = std::move(on_connection);
    // The callback is stored before the post, so accept() cannot run without it.
    asio::post(m_strand, [this] { accept(); });
}

void TcpListener::accept()
{
    m_acceptor.async_accept(asio::make_strand(m_context), [this](boost::system::error_code error, tcp::socket socket) {
        // Closing aborts the pending accept; the is_open() check also covers a connection that
        // completed just before the close ran.
        if (error == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (error) {
            m_retry_timer.expires_after(accept_retry_delay);
            // The timer may already have expired when close() cancels it, so the acceptor is
            // checked too.
            m_retry_timer.async_wait([this](boost::system::error_code waited) {
                if (!waited && m_acceptor.is_open())
                    accept();
            });
            return;
        }
        m_on_connection(std::move(socket));
        accept();
    });
}

void TcpListener::close()
{
    asio::post(m_strand, [this] {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        m_retry_timer.cancel();
    });
}

} // namespace quillmark::support
