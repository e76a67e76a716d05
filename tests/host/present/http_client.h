#pragma once

// A tiny blocking HTTP/1.1 client for talking to the LAN server on loopback.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmark::testing {

struct HttpAnswer {
    unsigned status { 0 };
    std::vector<std::pair<std::string, std::string>> headers; // in the order received
    std::string body;
    std::chrono::milliseconds elapsed { 0 };

    std::optional<std::string> header(std::string const& name) const
    {
        for (auto const& [key, value] : headers) {
            if (boost::beast::iequals(key, name))
                return value;
        }
        return std::nullopt;
    }
};

struct HttpRequest {
    std::string method { "GET" };
    std::string target { "/" };
    std::optional<std::string> host; // nullopt: no Host header at all
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Keeps one connection open across requests.
class HttpConnection {
public:
    explicit HttpConnection(unsigned short port)
        : m_socket(m_context)
    {
        m_socket.connect({ boost::asio::ip::make_address("127.0.0.1"), port });
    }

    HttpAnswer send(HttpRequest const& request)
    {
        namespace http = boost::beast::http;
        http::request<http::string_body> message(http::string_to_verb(request.method), request.target, 11);
        if (request.host)
            message.set(http::field::host, *request.host);
        for (auto const& [name, value] : request.headers)
            message.insert(name, value);
        message.body() = request.body;
        message.prepare_payload();
        auto started = std::chrono::steady_clock::now();
        HttpAnswer answer;
        boost::beast::error_code error;
        http::write(m_socket, message, error);
        if (error)
            return answer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        http::read(m_socket, m_buffer, parser, error);
        answer.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (error)
            return answer;
        auto const& response = parser.get();
        answer.status = response.result_int();
        for (auto const& field : response)
            answer.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        answer.body = response.body();
        return answer;
    }

private:
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::socket m_socket;
    boost::beast::flat_buffer m_buffer;
};

inline HttpAnswer http_send(unsigned short port, HttpRequest const& request)
{
    HttpConnection connection(port);
    return connection.send(request);
}

// Whether anything accepts TCP connections on the port.
inline bool accepts_connections(unsigned short port)
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket socket(context);
    boost::system::error_code error;
    socket.connect({ boost::asio::ip::make_address("127.0.0.1"), port }, error);
    return !error;
}

} // namespace quillmark::testing
