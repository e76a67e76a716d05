#include "lan_server.h"

#include "lan_session.h"

#include <boost/asio/strand.hpp>

namespace quillmark::present {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Long enough for answers already decided (403 to parked viewers) to be written.
constexpr auto stop_grace = std::chrono::milliseconds(150);

std::string host_string_for(tcp::endpoint const& endpoint)
{
    auto address = endpoint.address();
    auto text = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return text + ":" + std::to_string(endpoint.port());
}

}

Result<std::unique_ptr<LanServer>> LanServer::start(std::shared_ptr<ShowState> show, asio::ip::address const& address, ViewerAssets assets)
{
    auto server = std::unique_ptr<LanServer>(new LanServer);
    auto strand = asio::make_strand(server->m_context);
    server->m_acceptor = std::make_unique<tcp::acceptor>(strand);
    server->m_stop_timer = std::make_unique<asio::steady_timer>(strand);
    server->m_retry_timer = std::make_unique<asio::steady_timer>(strand);
    boost::system::error_code error;
    tcp::endpoint endpoint(address, 0);
    server->m_acceptor->open(endpoint.protocol(), error);
    if (!error)
        server->m_acceptor->bind(endpoint, error);
    if (!error)
        server->m_acceptor->listen(asio::socket_base::max_listen_connections, error);
    auto bound = error ? tcp::endpoint {} : server->m_acceptor->local_endpoint(error);
    if (error)
        return Error::from(error.message());

    server->m_port = bound.port();
    server->m_host_string = host_string_for(bound);
    server->m_routes = std::make_shared<LanRoutes>(std::move(show), server->m_host_string, std::move(assets));
    server->accept();
    for (int i = 0; i < worker_count; ++i)
        server->m_workers.emplace_back([context = &server->m_context] { context->run(); });
    return server;
}

void LanServer::accept()
{
    m_acceptor->async_accept(asio::make_strand(m_context), [this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !m_acceptor->is_open())
            return;
        if (error) {
            // Out of descriptors or similar: back off instead of spinning on the error.
            m_retry_timer->expires_after(std::chrono::milliseconds(50));
            m_retry_timer->async_wait([this](boost::system::error_code waited) {
                if (!waited && m_acceptor->is_open())
                    accept();
            });
            return;
        }
        {
            // Answers are small and latency-bound; don't let Nagle hold them back.
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            serve_connection(std::move(socket), m_routes);
        }
        accept();
    });
}

void LanServer::shutdown()
{
    if (m_shut_down.exchange(true))
        return;
    asio::post(m_acceptor->get_executor(), [this] {
        boost::system::error_code ignored;
        m_acceptor->close(ignored);
        m_retry_timer->cancel();
        m_stop_timer->expires_after(stop_grace);
        m_stop_timer->async_wait([this](boost::system::error_code) { m_context.stop(); });
    });
}

LanServer::~LanServer()
{
    shutdown();
    for (auto& worker : m_workers)
        worker.join();
}

} // namespace quillmark::present
