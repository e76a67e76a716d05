/*
 * Runs the relay on one event-loop thread. start() sets everything up on the caller's thread,
 * joining Redis first if a host is configured, then binds the port and launches the loop thread
 * last, so setup does not race with the loop. From then on connections, bus messages and the
 * periodic sweep reach the hub on that thread. stop() posts the shutdown to the loop, allows a
 * short grace period and joins the thread.
 */
#include "relay_server.h"

#include "http_session.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include <future>
#include <optional>

namespace quillmark::relay {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Counted from the end of one sweep to the start of the next, because the timer is set again only
// after the sweep returns.
constexpr auto sweep_interval = std::chrono::seconds(1);
// Long enough for the last `closed` messages and close frames to leave.
constexpr auto stop_grace = std::chrono::milliseconds(200);

}

RelayServer::RelayServer(Options options, Log log)
    : m_options(std::move(options))
    , m_log(std::move(log))
{
}

// An early error return destroys the half-built server; its destructor calls stop(), which returns
// at once because there is no listener yet.
Result<std::unique_ptr<RelayServer>> RelayServer::start(Options options, Log log, std::function<void()> broker_lost)
{
    boost::system::error_code error;
    auto address = asio::ip::make_address(options.bind_address, error);
    if (error)
        return Error::from("invalid bind address: " + options.bind_address);
    auto server = std::unique_ptr<RelayServer>(new RelayServer(std::move(options), std::move(log)));
    server->m_hub = std::make_unique<Hub>(server->m_options, server->m_log);
    // Done before the port is bound, so the hub has the stored rooms before a client can connect.
    if (!server->m_options.redis_host.empty())
        TRY(server->join_cluster(std::move(broker_lost)));
    server->m_listener = TRY(support::TcpListener::bind(server->m_context, address, server->m_options.port));
    // Read back from the socket, since port 0 in the options lets the system choose one.
    server->m_port = server->m_listener->endpoint().port();
    server->m_sweep_timer = std::make_unique<asio::steady_timer>(server->m_listener->executor());
    // The raw pointers stay valid when the unique_ptr is moved, because the server itself stays
    // where it was allocated.
    server->m_listener->start([hub = server->m_hub.get(), options = &server->m_options](tcp::socket socket) {
        // Chunks are latency-bound; don't let Nagle hold them back.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        serve_http(std::move(socket), *hub, *options);
    });
    asio::post(server->m_listener->executor(), [raw = server.get()] { raw->schedule_sweep(); });
    server->m_log.info("listening", { { "address", server->m_options.bind_address }, { "port", server->m_port } });
    server->m_thread = std::thread([context = &server->m_context] { context->run(); });
    return server;
}

// Turns the asynchronous connect into a blocking one by running the loop in slices of at most 100
// ms until an answer arrives or ten seconds have passed.
Result<void> RelayServer::join_cluster(std::function<void()> broker_lost)
{
    // Run here, before the loop's thread exists, until Redis has answered.
    std::optional<Result<std::map<std::string, std::string>>> answer;
    auto* hub = m_hub.get();
    m_bus = RedisBus::connect(m_context, m_options.redis_host, m_options.redis_port, m_log,
        RedisBus::Handlers {
            [hub](std::string const& channel, std::string const& payload) { hub->on_bus_message(channel, payload); },
            [this, broker_lost = std::move(broker_lost)] {
                // Rooms here can no longer be kept in step with the other instances:
                // close them so their sockets reconnect through a healthy instance.
                m_hub->end_all();
                if (broker_lost)
                    broker_lost();
            },
        },
        [&answer](Result<std::map<std::string, std::string>> rooms) { answer = std::move(rooms); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answer && std::chrono::steady_clock::now() < deadline) {
        m_context.run_one_for(std::chrono::milliseconds(100));
        // An io_context that runs out of work stops, and later runs return immediately until it is
        // restarted; without this the loop thread could exit as soon as it started.
        if (m_context.stopped())
            m_context.restart();
    }
    if (!answer)
        return Error::from("Redis at " + m_options.redis_host + ":" + std::to_string(m_options.redis_port) + " did not answer");
    if (answer->is_error())
        return answer->release_error();
    m_hub->join_cluster(*m_bus, answer->value());
    return {};
}

void RelayServer::schedule_sweep()
{
    m_sweep_timer->expires_after(sweep_interval);
    m_sweep_timer->async_wait([this](boost::system::error_code error) {
        // A cancelled wait ends the chain, which is how stop() halts the sweeps.
        if (error)
            return;
        m_hub->sweep();
        schedule_sweep();
    });
}

// Must be called from a thread other than the loop's, because it waits for that thread to finish.
// A second call, such as the destructor's after an explicit stop, returns at once.
void RelayServer::stop()
{
    if (m_stopped || !m_listener)
        return;
    m_stopped = true;
    m_listener->close();
    // The hub and the timer belong to the loop's thread, so they are touched only from there.
    asio::post(m_listener->executor(), [this] {
        m_sweep_timer->cancel();
        m_hub->end_all();
        // The last publishes leave with the grace period; then the links close.
        m_sweep_timer->expires_after(stop_grace);
        m_sweep_timer->async_wait([this](boost::system::error_code) {
            if (m_bus)
                m_bus->close();
            // Makes run() return even though sockets may still have operations pending, which lets
            // the join below finish.
            m_context.stop();
        });
    });
    if (m_thread.joinable())
        m_thread.join();
    m_log.info("stopped");
}

RelayServer::~RelayServer()
{
    stop();
}

} // namespace quillmark::relay
