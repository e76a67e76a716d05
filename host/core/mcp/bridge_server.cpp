#include "bridge_server.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <optional>

namespace quillmark::mcp {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::uint64_t body_limit = 64ull * 1024 * 1024;
constexpr std::size_t head_limit = 16 * 1024;
constexpr auto write_timeout = std::chrono::seconds(30);
constexpr auto drain_time_limit = std::chrono::seconds(2);
constexpr std::size_t drain_byte_limit = 1024 * 1024;

// One request, one answer, then close. Every request that reaches the server is
// answered, whatever it is missing: a head the parser refuses, a body cut short by a
// half-close or the read timeout, a declared length past the cap. The timer cancels a
// read rather than closing the socket, so the answer can still go out.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<BridgeServer::Handler const> handler, std::chrono::milliseconds read_timeout)
        : m_socket(std::move(socket))
        , m_timer(m_socket.get_executor())
        , m_handler(std::move(handler))
        , m_read_timeout(read_timeout)
    {
    }

    void run()
    {
        arm_timer(m_read_timeout);
        asio::async_read_until(m_socket, asio::dynamic_buffer(m_received, head_limit), "\r\n\r\n",
            [self = shared_from_this()](error_code error, std::size_t head_size) { self->on_head(error, head_size); });
    }

private:
    void arm_timer(std::chrono::milliseconds timeout)
    {
        m_timer.expires_after(timeout);
        m_timer.async_wait([weak = weak_from_this()](error_code error) {
            if (error)
                return;
            if (auto self = weak.lock()) {
                error_code ignored;
                self->m_socket.cancel(ignored);
            }
        });
    }

    void on_head(error_code error, std::size_t head_size)
    {
        if (error) {
            // Cut short, too long, or timed out: answer from what arrived.
            answer_unreadable(m_received);
            return;
        }
        m_head = m_received.substr(0, head_size);
        // The head and any body bytes already here go through beast's parser first.
        auto bytes = m_buffer.prepare(m_received.size());
        asio::buffer_copy(bytes, asio::buffer(m_received));
        m_buffer.commit(m_received.size());
        m_received.clear();
        m_parser.emplace();
        m_parser->header_limit(head_limit);
        m_parser->body_limit(body_limit);
        // The head is read on its own: a chunked body's trailer fields join the parser's
        // fields, and a trailer must never supply the Authorization.
        http::async_read_header(m_socket, m_buffer, *m_parser, [self = shared_from_this()](error_code error, std::size_t) {
            if (!self->m_parser->is_header_done()) {
                self->answer_unreadable(self->m_head);
                return;
            }
            self->take_head();
            if (error || self->m_parser->is_done()) {
                self->respond_parsed(!error);
                return;
            }
            http::async_read(self->m_socket, self->m_buffer, *self->m_parser, [self](error_code error, std::size_t) {
                self->respond_parsed(!error);
            });
        });
    }

    void take_head()
    {
        auto const& message = m_parser->get();
        m_request.method = std::string(message.method_string());
        m_request.target = std::string(message.target());
        for (auto const& field : message) {
            if (field.name() == http::field::authorization)
                m_request.authorization.emplace_back(field.value());
        }
    }

    void respond_parsed(bool complete)
    {
        if (complete)
            m_request.body = std::move(m_parser->get().body());
        respond((*m_handler)(m_request));
    }

    void answer_unreadable(std::string_view head)
    {
        respond((*m_handler)(scan_request_head(head)));
    }

    void respond(BridgeAnswer answer)
    {
        m_response.result(answer.status);
        m_response.version(11);
        m_response.keep_alive(false);
        if (answer.status != 503)
            m_response.set(http::field::content_type, "application/json; charset=utf-8");
        m_response.body() = std::move(answer.body);
        m_response.prepare_payload();
        arm_timer(std::chrono::duration_cast<std::chrono::milliseconds>(write_timeout));
        http::async_write(m_socket, m_response, [self = shared_from_this()](error_code error, std::size_t) {
            if (error)
                return;
            error_code ignored;
            self->m_socket.shutdown(tcp::socket::shutdown_send, ignored);
            self->drain();
        });
    }

    // Closing with unread bytes in the receive queue resets the connection, which can
    // discard the answer before the client reads it: after an early answer, read what
    // the client still sends, for a while.
    void drain()
    {
        arm_timer(std::chrono::duration_cast<std::chrono::milliseconds>(drain_time_limit));
        m_drain.resize(16 * 1024);
        drain_more();
    }

    void drain_more()
    {
        m_socket.async_read_some(asio::buffer(m_drain), [self = shared_from_this()](error_code error, std::size_t size) {
            self->m_drained += size;
            if (error || self->m_drained > drain_byte_limit) {
                self->m_timer.cancel();
                return;
            }
            self->drain_more();
        });
    }

    tcp::socket m_socket;
    asio::steady_timer m_timer;
    std::string m_received;
    beast::flat_buffer m_buffer;
    std::string m_head;
    BridgeRequest m_request;
    std::vector<char> m_drain;
    std::size_t m_drained { 0 };
    std::optional<http::request_parser<http::string_body>> m_parser;
    http::response<http::string_body> m_response;
    std::shared_ptr<BridgeServer::Handler const> m_handler;
    std::chrono::milliseconds m_read_timeout;
};

}

Result<std::unique_ptr<BridgeServer>> BridgeServer::bind_loopback(std::chrono::milliseconds read_timeout)
{
    auto server = std::unique_ptr<BridgeServer>(new BridgeServer);
    server->m_read_timeout = read_timeout;
    auto listener = support::TcpListener::bind(*server->m_io, asio::ip::address_v4::loopback());
    if (listener.is_error())
        return Error::from("启动 MCP 本地桥失败: " + listener.error().message);
    server->m_listener = listener.release_value();
    server->m_port = server->m_listener->endpoint().port();
    return server;
}

BridgeServer::~BridgeServer()
{
    stop();
}

void BridgeServer::start(Handler handler, unsigned workers)
{
    m_handler = std::make_shared<Handler const>(std::move(handler));
    m_listener->start([handler = m_handler, read_timeout = m_read_timeout](tcp::socket socket) { std::make_shared<Session>(std::move(socket), handler, read_timeout)->run(); });
    for (unsigned i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { m_io->run(); });
}

void BridgeServer::stop()
{
    if (!m_io)
        return;
    m_io->stop();
    for (auto& worker : m_workers) {
        if (worker.joinable())
            worker.join();
    }
    m_workers.clear();
    // No worker runs any more: the listener and the connections are ours alone.
    m_listener.reset();
    m_io.reset();
}

} // namespace quillmark::mcp
