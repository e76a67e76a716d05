#include "bridge_server.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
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
constexpr auto read_timeout = std::chrono::seconds(30);
constexpr auto write_timeout = std::chrono::seconds(30);

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<BridgeServer::Handler const> handler)
        : m_stream(std::move(socket))
        , m_handler(std::move(handler))
    {
    }

    void run()
    {
        m_parser.emplace();
        m_parser->body_limit(body_limit);
        m_stream.expires_after(read_timeout);
        http::async_read(m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](error_code error, std::size_t) { self->on_read(error); });
    }

private:
    void on_read(error_code error)
    {
        if (error)
            return;
        auto const& message = m_parser->get();
        BridgeRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (auto const& field : message) {
            if (field.name() == http::field::authorization)
                request.authorization.emplace_back(field.value());
        }
        request.body = message.body();
        respond((*m_handler)(request));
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
        m_stream.expires_after(write_timeout);
        http::async_write(m_stream, m_response, [self = shared_from_this()](error_code, std::size_t) {
            error_code ignored;
            self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    http::response<http::string_body> m_response;
    std::shared_ptr<BridgeServer::Handler const> m_handler;
};

}

Result<std::unique_ptr<BridgeServer>> BridgeServer::bind_loopback()
{
    auto server = std::unique_ptr<BridgeServer>(new BridgeServer);
    error_code error;
    auto acceptor = std::make_unique<tcp::acceptor>(*server->m_io);
    tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor->open(endpoint.protocol(), error);
    if (!error)
        acceptor->bind(endpoint, error);
    if (!error)
        acceptor->listen(asio::socket_base::max_listen_connections, error);
    tcp::endpoint bound;
    if (!error)
        bound = acceptor->local_endpoint(error);
    if (error)
        return Error::from("启动 MCP 本地桥失败: " + error.message());
    server->m_port = bound.port();
    server->m_acceptor = std::move(acceptor);
    return server;
}

BridgeServer::~BridgeServer()
{
    stop();
}

void BridgeServer::start(Handler handler, unsigned workers)
{
    m_handler = std::make_shared<Handler const>(std::move(handler));
    accept_next();
    for (unsigned i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { m_io->run(); });
}

void BridgeServer::accept_next()
{
    m_acceptor->async_accept(asio::make_strand(*m_io), [this](error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !m_acceptor->is_open())
            return;
        if (!error)
            std::make_shared<Session>(std::move(socket), m_handler)->run();
        accept_next();
    });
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
    // No worker runs any more: the acceptor and the connections are ours alone.
    m_acceptor.reset();
    m_io.reset();
}

} // namespace quillmark::mcp
