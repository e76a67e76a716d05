/*
 * Runs one HTTP connection as a loop of asynchronous steps: read parses a request, handle picks
 * the route, answer writes the response and then either reads again or closes. The pending
 * operation's handler holds a shared_ptr to the session, which is what keeps it alive between
 * steps. A websocket upgrade leaves the loop: the stream moves into a SocketPeer and the session
 * ends. Hub and options are held by reference and must outlive every session.
 */
#include "http_session.h"

#include "socket_peer.h"

#include "support/content_type.h"
#include "support/utf8.h"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace quillmark::relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;

namespace {

// Bounds a whole read, including the idle wait for the next request on a kept connection, and
// separately each write.
constexpr auto read_time_limit = std::chrono::seconds(10);
constexpr std::size_t header_limit = 8 * 1024;
constexpr std::size_t body_limit = 16 * 1024;
constexpr std::string_view connect_path = "/api/presentation/connect";
constexpr std::string_view create_path = "/api/presentation/create";

// Decodes a query value: "a%20b+c" gives "a b c". A malformed or cut-off escape such as "%zz" or a
// final "%4" stays as written.
std::string percent_decoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            auto hex = std::string(text.substr(i + 1, 2));
            char* end = nullptr;
            auto value = std::strtol(hex.c_str(), &end, 16);
            // Both characters must have been read as hex; for "4g" strtol stops after one and the
            // percent sign is kept.
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

// Returns the first match, decoded; a missing name and an empty value both give an empty string.
// Names are compared undecoded.
std::string query_value(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        auto end = query.find('&');
        auto pair = query.substr(0, end);
        auto equals = pair.find('=');
        // Without "=" the whole pair is compared as the name, so a bare "room" matches but is
        // passed over and the search goes on.
        if (pair.substr(0, equals) == name && equals != std::string_view::npos)
            return percent_decoded(pair.substr(equals + 1));
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    return {};
}

// A file under the web root, or nothing: no way out through "..", links or odd names.
std::optional<fs::path> static_file(std::string const& web_root, std::string_view relative)
{
    if (web_root.empty())
        return std::nullopt;
    std::string name(relative);
    if (name.empty() || name.ends_with('/'))
        name += "index.html";
    if (name.find("..") != std::string::npos || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return std::nullopt;
    std::error_code error;
    auto root = fs::canonical(web_root, error);
    if (error)
        return std::nullopt;
    // canonical resolves links and fails on a missing file, so the comparison below sees the real
    // location.
    auto path = fs::canonical(root / name, error);
    if (error || !fs::is_regular_file(path, error))
        return std::nullopt;
    // Compared by path component: with root /srv/web, /srv/web2/a stops at "web" against "web2",
    // where a plain text prefix would match.
    auto [root_end, path_it] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    if (root_end != root.end())
        return std::nullopt;
    return path;
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(asio::ip::tcp::socket socket, Hub& hub, Options const& options)
        : m_stream(std::move(socket))
        , m_hub(hub)
        , m_options(options)
    {
    }

    void start()
    {
        // Runs the first read on the stream's executor. shared_from_this needs an owning
        // shared_ptr, so this can't be done in the constructor.
        asio::dispatch(m_stream.get_executor(), [self = shared_from_this()] { self->read(); });
    }

private:
    void read()
    {
        // A Beast parser handles one message, so each request gets a new one; m_buffer stays,
        // since it may already hold the start of the next request.
        m_parser.emplace();
        m_parser->header_limit(header_limit);
        m_parser->body_limit(body_limit);
        m_stream.expires_after(read_time_limit);
        http::async_read(m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error == http::error::body_limit) {
                // The rest of the body is still unread, so the connection can't carry another
                // request.
                self->m_keep_alive = false;
                self->answer(413, "text/plain", "Too large\n");
                return;
            }
            if (error) {
                self->close();
                return;
            }
            self->handle(self->m_parser->release());
        });
    }

    std::string client_address(http::request<http::string_body> const& request) const
    {
        if (m_options.trust_forwarded) {
            auto forwarded = request["X-Forwarded-For"];
            if (!forwarded.empty()) {
                // The last entry comes from the nearest proxy; earlier ones may be the client's
                // own text. "a, b" gives "b".
                auto last = forwarded.rfind(',');
                auto hop = last == beast::string_view::npos ? forwarded : forwarded.substr(last + 1);
                return std::string(support::trim_ascii_white_space(std::string_view(hop.data(), hop.size())));
            }
        }
        beast::error_code error;
        auto endpoint = m_stream.socket().remote_endpoint(error);
        return error ? std::string("unknown") : endpoint.address().to_string();
    }

    void handle(http::request<http::string_body> request)
    {
        m_version = request.version();
        m_keep_alive = request.keep_alive();
        std::string_view target(request.target().data(), request.target().size());
        auto question = target.find('?');
        auto path = target.substr(0, question);
        auto query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

        // Without the upgrade headers this path falls through to the checks below: a GET ends as
        // 404.
        if (path == connect_path && beast::websocket::is_upgrade(request)) {
            upgrade(std::move(request), query);
            return;
        }
        // A browser asks with OPTIONS before it posts JSON from another origin; the headers it
        // looks for are added in answer.
        if (path == create_path && request.method() == http::verb::options) {
            answer(204, "", "");
            return;
        }
        if (path == create_path && request.method() == http::verb::post) {
            auto created = m_hub.create_room(request.body(), client_address(request));
            answer(created.status, "application/json", created.body.dump());
            return;
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            answer(405, "text/plain", "Method not allowed\n");
            return;
        }
        if (path == "/health") {
            answer(200, "application/json", nlohmann::json { { "rooms", m_hub.room_count() } }.dump());
            return;
        }
        if (path == "/live") {
            // The trailing slash makes the page's relative links resolve under /live/.
            m_location = "/live/";
            answer(301, "text/plain", "Moved\n");
            return;
        }
        if (path.starts_with("/live/")) {
            if (auto file = static_file(m_options.web_root, path.substr(6))) {
                std::ifstream in(*file, std::ios::binary);
                std::ostringstream contents;
                contents << in.rdbuf();
                m_page = true;
                answer(200, support::content_type_for(file->string()), contents.str(), request.method() == http::verb::head);
                return;
            }
        }
        answer(404, "text/plain", "Not found\n");
    }

    void upgrade(http::request<http::string_body> request, std::string_view query)
    {
        auto outcome = m_hub.check_connect(query_value(query, "room"), query_value(query, "code"), client_address(request));
        if (auto* refusal = std::get_if<Hub::ConnectRefusal>(&outcome)) {
            m_keep_alive = false;
            answer(refusal->status, "text/plain", refusal->reason + "\n");
            return;
        }
        auto const& target = std::get<Hub::ConnectTarget>(outcome);
        // From here the peer owns the stream; the session must not read or write again and is
        // freed when the current handler returns.
        auto peer = std::make_shared<SocketPeer>(std::move(m_stream), m_hub, m_options.queue_bytes);
        // The hub finds the room and picks the rules from these, so they are set before accept.
        peer->role = target.role;
        peer->room_id = target.room_id;
        peer->address = client_address(request);
        peer->accept(std::move(request));
    }

    void answer(unsigned status, std::string_view content_type, std::string body, bool head_only = false)
    {
        // Kept in a member because the asynchronous write reads it until its handler runs.
        m_response.emplace(static_cast<http::status>(status), m_version);
        m_response->set(http::field::server, "quillmark-relay");
        if (!content_type.empty())
            m_response->set(http::field::content_type, beast::string_view(content_type.data(), content_type.size()));
        m_response->set(http::field::cache_control, "no-store");
        m_response->set("X-Content-Type-Options", "nosniff");
        m_response->set("Referrer-Policy", "no-referrer");
        if (m_page) {
            m_response->set("Content-Security-Policy",
                "default-src 'self'; connect-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
                "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
        } else {
            // Room creation is open to any page (the editor is not a web origin); answers carry no cookies.
            m_response->set(http::field::access_control_allow_origin, "*");
            m_response->set(http::field::access_control_allow_methods, "POST, OPTIONS");
            m_response->set(http::field::access_control_allow_headers, "Content-Type");
            m_response->set(http::field::access_control_max_age, "600");
        }
        if (!m_location.empty())
            m_response->set(http::field::location, m_location);
        m_response->body() = std::move(body);
        m_response->keep_alive(m_keep_alive);
        // Sets Content-Length from the body, so a HEAD answer clears the body only afterwards and
        // still reports the file's size.
        m_response->prepare_payload();
        if (head_only)
            m_response->body().clear();
        // Both apply to one answer only; left set, they would mark the next one on this
        // connection.
        m_page = false;
        m_location.clear();
        m_stream.expires_after(read_time_limit);
        http::async_write(m_stream, *m_response, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->m_response.reset();
            if (error || !self->m_keep_alive) {
                self->close();
                return;
            }
            self->read();
        });
    }

    void close()
    {
        beast::error_code ignored;
        // Ends the sending side first so the client sees an orderly end of stream; errors don't
        // matter, as it may be gone already.
        m_stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        m_stream.close();
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    Hub& m_hub;
    Options const& m_options;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::response<http::string_body>> m_response;
    // Used as it stands when a first request fails with 413 before handle has run.
    unsigned m_version { 11 };
    bool m_keep_alive { true };
    bool m_page { false };
    std::string m_location;
};

}

void serve_http(asio::ip::tcp::socket socket, Hub& hub, Options const& options)
{
    std::make_shared<HttpSession>(std::move(socket), hub, options)->start();
}

} // namespace quillmark::relay
