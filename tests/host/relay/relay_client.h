#pragma once

// Blocking loopback clients for the relay: one HTTP request, and a WebSocket whose
// reads give up after a timeout instead of hanging the test.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmark::relay::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;

struct HttpReply {
    unsigned status { 0 };
    std::string body;
    http::fields headers;
};

inline HttpReply http_request(unsigned short port, http::verb method, std::string const& target, std::string body = {})
{
    boost::asio::io_context context;
    beast::tcp_stream stream(context);
    stream.connect({ boost::asio::ip::make_address("127.0.0.1"), port });
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.body() = std::move(body);
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return { response.result_int(), response.body(), response.base() };
}

struct Message {
    bool binary { false };
    std::string bytes;
    nlohmann::json json() const { return nlohmann::json::parse(bytes); }
};

class WsClient {
public:
    // Connects and upgrades; `refused` when the relay answered with an HTTP error.
    WsClient(unsigned short port, std::string const& target)
        : m_socket(m_context)
    {
        beast::get_lowest_layer(m_socket).connect({ boost::asio::ip::make_address("127.0.0.1"), port });
        websocket::response_type response;
        beast::error_code error;
        m_socket.handshake(response, "127.0.0.1", target, error);
        // This Beast leaves the response empty when the upgrade is declined.
        if (error)
            refused = true;
    }

    bool open() const { return !refused; }

    void send_text(nlohmann::json const& value) { send(value.dump(), false); }
    void send(std::string const& bytes, bool binary)
    {
        m_socket.binary(binary);
        m_socket.write(boost::asio::buffer(bytes));
    }

    // The next message, or nothing when the socket closed or nothing came in time.
    std::optional<Message> read(std::chrono::milliseconds timeout = 3s)
    {
        if (m_closed)
            return std::nullopt;
        std::optional<Message> result;
        bool done = false;
        m_socket.async_read(m_buffer, [&](beast::error_code error, std::size_t) {
            done = true;
            if (error) {
                m_closed = true;
                return;
            }
            result = Message { !m_socket.got_text(), beast::buffers_to_string(m_buffer.data()) };
            m_buffer.clear();
        });
        m_context.restart();
        m_context.run_for(timeout);
        if (!done) {
            // Abandon the read: the socket is unusable afterwards.
            beast::get_lowest_layer(m_socket).cancel();
            m_context.restart();
            m_context.run_for(1s);
            m_closed = true;
            m_timed_out = true;
        }
        return result;
    }

    // Skips messages until one matches; nothing when the time ran out or the socket closed.
    template<typename Match>
    std::optional<Message> read_until(Match matches, std::chrono::milliseconds timeout)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto message = read(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
            if (!message)
                return std::nullopt;
            if (matches(*message))
                return message;
        }
        return std::nullopt;
    }

    std::optional<nlohmann::json> read_type(std::string const& type, std::chrono::milliseconds timeout = 3s)
    {
        auto message = read_until([&](Message const& m) { return !m.binary && m.json().value("type", "") == type; }, timeout);
        return message ? std::optional(message->json()) : std::nullopt;
    }

    std::optional<std::string> read_binary(std::chrono::milliseconds timeout = 3s)
    {
        auto message = read_until([](Message const& m) { return m.binary; }, timeout);
        return message ? std::optional(message->bytes) : std::nullopt;
    }

    // Reads until the relay closes the socket; true when it did within the time.
    bool closed_within(std::chrono::milliseconds timeout = 3s)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!m_closed && std::chrono::steady_clock::now() < deadline)
            read(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
        return m_closed && !m_timed_out;
    }
    websocket::close_reason close_reason() const { return m_socket.reason(); }

    bool refused { false };

private:
    boost::asio::io_context m_context;
    websocket::stream<beast::tcp_stream> m_socket;
    beast::flat_buffer m_buffer;
    bool m_closed { false };
    bool m_timed_out { false };
};

// Chunk as the presenter sends it: sequence, index, count, then opaque bytes.
inline std::string chunk(std::uint32_t sequence, std::uint16_t index, std::uint16_t count, std::string const& payload)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((sequence >> shift) & 0xff);
    bytes += static_cast<char>(index >> 8);
    bytes += static_cast<char>(index & 0xff);
    bytes += static_cast<char>(count >> 8);
    bytes += static_cast<char>(count & 0xff);
    return bytes + payload;
}

} // namespace quillmark::relay::testing
