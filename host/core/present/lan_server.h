#pragma once

#include "lan_routes.h"

#include "support/result.h"
#include "support/tcp_listener.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillmark::present {

// The HTTP/1.1 server of a LAN show: four worker threads on their own io_context,
// scene requests parked on the show's change signal so a waiting viewer never holds
// a worker.
class LanServer {
public:
    static constexpr int worker_count = 4;

    // Binds to `address` with a port the system picks and starts the workers.
    static Result<std::unique_ptr<LanServer>> start(std::shared_ptr<ShowState>, boost::asio::ip::address const&, ViewerAssets);
    ~LanServer();

    // The bound address as the Host header must name it: "<address>:<port>", e.g. "127.0.0.1:43121" when bound to loopback.
    std::string const& host_string() const { return m_host_string; }
    unsigned short port() const { return m_port; }

    // Closes the port now and stops the workers shortly after, so answers already on
    // their way (403 once the show ended) still go out. Never blocks.
    void shutdown();

private:
    LanServer() = default;

    boost::asio::io_context m_context { worker_count };
    std::unique_ptr<support::TcpListener> m_listener;
    std::unique_ptr<boost::asio::steady_timer> m_stop_timer;
    std::shared_ptr<LanRoutes> m_routes;
    std::string m_host_string;
    unsigned short m_port { 0 };
    std::atomic<bool> m_shut_down { false };
    std::vector<std::thread> m_workers;
};

} // namespace quillmark::present
