/*
 * Runs the LAN show's listener and worker threads and takes them down in two stages. Starting
 * binds the port, derives the host string from the bound endpoint, builds the routes from it and
 * then lets the workers run the context. Shutting down closes the listener and arms a short timer
 * that stops the context; the destructor then joins the workers.
 */
#include "lan_server.h"

#include "lan_session.h"

#include "support/thread_name.h"

#include <boost/asio/post.hpp>

namespace quillmark::present {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Long enough for answers already decided (403 to parked viewers) to be written.
constexpr auto stop_grace = std::chrono::milliseconds(150);

// IPv6 addresses need brackets to keep their colons apart from the port's, as in "[::1]:43121".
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
    server->m_listener = TRY(support::TcpListener::bind(server->m_context, address));
    server->m_stop_timer = std::make_unique<asio::steady_timer>(server->m_listener->executor());
    auto const& bound = server->m_listener->endpoint();
    server->m_port = bound.port();
    server->m_host_string = host_string_for(bound);
    server->m_routes = std::make_shared<LanRoutes>(std::move(show), server->m_host_string, std::move(assets));
    server->m_listener->start([routes = server->m_routes](tcp::socket socket) {
        // Answers are small and latency-bound; don't let Nagle hold them back.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        serve_connection(std::move(socket), routes);
    });
    for (int i = 0; i < worker_count; ++i)
        server->m_workers.emplace_back([context = &server->m_context] {
            support::name_current_thread("lan-server");
            context->run();
        });
    return server;
}

void LanServer::shutdown()
{
    // A server whose bind failed has nothing listening and no workers to stop.
    if (m_shut_down.exchange(true) || !m_listener)
        return;
    // The context keeps running through the grace period. Capturing this is sound because the
    // handlers run on the workers, which the destructor joins before any member goes away.
    m_listener->close();
    asio::post(m_listener->executor(), [this] {
        m_stop_timer->expires_after(stop_grace);
        m_stop_timer->async_wait([this](boost::system::error_code) { m_context.stop(); });
    });
}

LanServer::~LanServer()
{
    // Does nothing if shutdown already ran; the joins then wait out what is left of the grace
    // period. Must not run on a worker, which cannot join itself.
    shutdown();
    for (auto& worker : m_workers)
        worker.join();
}

} // namespace quillmark::present
