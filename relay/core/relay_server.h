#pragma once

#include "hub.h"
#include "log.h"
#include "options.h"
#include "redis_bus.h"

#include "support/result.h"
#include "support/tcp_listener.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace quillmark::relay {

// The relay service: HTTP for room creation and the viewer page, WebSockets for the
// rooms. Everything runs on one event-loop thread, so the hub needs no locks; more
// cores are used by running more instances.
class RelayServer {
public:
    // With a Redis address the server first connects to it and learns its rooms;
    // `broker_lost` runs (on the loop's thread) if Redis goes away later.
    static Result<std::unique_ptr<RelayServer>> start(Options, Log, std::function<void()> broker_lost = nullptr);
    ~RelayServer();

    std::uint16_t port() const { return m_port; }
    // Ends every room (viewers are told), stops listening and joins the thread.
    void stop();

private:
    RelayServer(Options, Log);
    void schedule_sweep();
    Result<void> join_cluster(std::function<void()> broker_lost);

    Options m_options;
    Log m_log;
    boost::asio::io_context m_context;
    std::unique_ptr<Hub> m_hub;
    std::shared_ptr<RedisBus> m_bus;
    std::unique_ptr<support::TcpListener> m_listener;
    std::unique_ptr<boost::asio::steady_timer> m_sweep_timer;
    std::uint16_t m_port { 0 };
    std::thread m_thread;
    bool m_stopped { false };
};

} // namespace quillmark::relay
