#pragma once

#include "bridge_request.h"

#include "support/result.h"
#include "support/tcp_listener.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace quillmark::mcp {

// The bridge's HTTP server on 127.0.0.1: one answer per connection, then close. A
// handler may block (forwarded calls wait for the page), so at most as many calls as
// workers are in flight and later connections wait in the queue.
class BridgeServer {
public:
    using Handler = std::function<BridgeAnswer(BridgeRequest const&)>;

    // Port 0: the system picks a free port. A request whose head or body has not all
    // arrived within `read_timeout` is answered from what did.
    static Result<std::unique_ptr<BridgeServer>> bind_loopback(std::chrono::milliseconds read_timeout = std::chrono::seconds(30));
    ~BridgeServer();

    std::uint16_t port() const { return m_port; }
    void start(Handler, unsigned workers);
    // Stops accepting and serving, joins the workers and closes the open connections.
    void stop();

private:
    BridgeServer() = default;

    // Reset at stop: destroying it drops the open connections' handlers, which closes them.
    std::unique_ptr<boost::asio::io_context> m_io { std::make_unique<boost::asio::io_context>() };
    std::unique_ptr<support::TcpListener> m_listener;
    std::uint16_t m_port { 0 };
    std::chrono::milliseconds m_read_timeout { 0 };
    std::shared_ptr<Handler const> m_handler;
    std::vector<std::thread> m_workers;
};

} // namespace quillmark::mcp
