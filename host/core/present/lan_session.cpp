/*
 * Drives one HTTP connection as a chain of asynchronous steps: read a request, route it, write the
 * answer, then read again or close. A scene request without news is parked on a timer, which
 * either runs out or is cancelled by the change signal; both lead to the same answer step. Each
 * pending operation holds a shared pointer to the session, so the session lives as long as
 * something is outstanding.
 */
#include "lan_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>

#include <optional>
#include <vector>

namespace quillmark::present {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Slow or idle clients must not pin a connection: the head and body of each request
// have to arrive within this time.
constexpr auto read_time_limit = std::chrono::seconds(10);
constexpr std::size_t header_limit = 16 * 1024;
constexpr auto drain_time_limit = std::chrono::seconds(2);
constexpr std::size_t drain_byte_limit = 1024 * 1024;

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(asio::ip::tcp::socket socket, std::shared_ptr<LanRoutes> routes)
        : m_stream(std::move(socket))
        , m_routes(std::move(routes))
        , m_timer(m_stream.get_executor())
    {
    }

    // A token is still set here if the session goes away while parked, as when the context is
    // destroyed before the timer handler has run.
    ~Session()
    {
        if (m_token)
            m_routes->show().lan()->signal.unsubscribe(*m_token);
    }

    void start()
    {
        asio::dispatch(m_stream.get_executor(), [self = shared_from_this()] { self->read(); });
    }

private:
    void read()
    {
        // A Beast parser handles a single message, so each request gets a new one. m_buffer stays,
        // as it may already hold the start of the next request.
        m_parser.emplace();
        m_parser->body_limit(LanRoutes::comment_body_limit);
        m_parser->header_limit(header_limit);
        // On a kept-alive connection this limit also covers the idle time before the next request
        // begins.
        m_stream.expires_after(read_time_limit);
        http::async_read(m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->on_read(error);
        });
    }

    void on_read(beast::error_code error)
    {
        if (error == http::error::body_limit) {
            // Raised as soon as the declared length is over the limit: the head is complete.
            m_drain_after_answer = true;
            handle(BodyState::TooLarge);
            return;
        }
        // Covers the client closing, the time limit and malformed input alike; no answer is
        // written.
        if (error) {
            close();
            return;
        }
        handle(BodyState::Complete);
    }

    void handle(BodyState body_state)
    {
        auto const& request = m_parser->get();
        m_version = request.version();
        // After an oversized body the unread rest would be taken for the next request, so the
        // connection cannot be reused.
        m_keep_alive = request.keep_alive() && body_state == BodyState::Complete;
        auto outcome = m_routes->route(request, body_state);
        if (auto* response = std::get_if<LanResponse>(&outcome)) {
            write(std::move(*response));
            return;
        }
        park(std::get<SceneWait>(outcome));
    }

    void park(SceneWait wait)
    {
        m_wait = wait;
        // The read deadline no longer applies; m_timer bounds the wait from here on.
        m_stream.expires_never();
        auto& signal = m_routes->show().lan()->signal;
        auto value = signal.read();
        if (LanRoutes::has_news(value, wait)) {
            write(m_routes->scene_answer(wait));
            return;
        }
        // Marks this wait so that a late wake-up cannot cut a later one short: the first park gets
        // 1, on_woken moves on to 2 and the next park gets 3, so a callback holding 1 no longer
        // matches.
        auto generation = ++m_wait_generation;
        m_timer.expires_after(LanRoutes::scene_wait);
        std::weak_ptr<Session> weak = shared_from_this();
        // The weak pointer keeps the subscription from owning the session. The callback posts to
        // the stream's executor instead of touching the timer on whichever thread published the
        // change.
        m_token = signal.subscribe(value.version, [weak, generation] {
            if (auto self = weak.lock()) {
                asio::post(self->m_stream.get_executor(), [self, generation] {
                    if (self->m_wait_generation == generation)
                        self->m_timer.cancel();
                });
            }
        });
        // Without a subscription no change could cut the wait short, so answer now instead of
        // parking.
        if (!m_token) {
            write(m_routes->scene_answer(wait));
            return;
        }
        // The error code is ignored because expiry and cancellation both mean it is time to
        // answer.
        m_timer.async_wait([self = shared_from_this()](beast::error_code) { self->on_woken(); });
    }

    void on_woken()
    {
        // Outdates wake-ups that are already posted but have not run yet.
        ++m_wait_generation;
        if (m_token) {
            m_routes->show().lan()->signal.unsubscribe(*m_token);
            m_token.reset();
        }
        write(m_routes->scene_answer(m_wait));
    }

    void write(LanResponse answer)
    {
        // Once the show has ended, this answer is the connection's last.
        if (!m_routes->show().is_running())
            m_keep_alive = false;
        // The response body is a span that merely points at this text, so the member must hold it
        // until the write completes.
        m_body = std::move(answer.body);
        m_response.emplace(static_cast<http::status>(answer.status), m_version);
        if (!answer.content_type.empty()) {
            m_response->set(http::field::content_type, beast::string_view(answer.content_type.data(), answer.content_type.size()));
            m_response->set(http::field::cache_control, "no-store");
            m_response->set("Referrer-Policy", "no-referrer");
        }
        if (answer.scene_headers) {
            m_response->set("X-Viewer-Count", std::to_string(answer.viewer_count));
            m_response->set("X-Comments-Enabled", "1");
            m_response->set("X-Comment-Seq", std::to_string(answer.comment_seq));
        }
        if (m_body)
            m_response->body() = { m_body->data(), m_body->size() };
        m_response->keep_alive(m_keep_alive);
        // Derives Content-Length from the body, so the body has to be set before this.
        m_response->prepare_payload();
        m_stream.expires_after(read_time_limit);
        http::async_write(m_stream, *m_response, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->on_written(error);
        });
    }

    void on_written(beast::error_code error)
    {
        m_response.reset();
        m_body.reset();
        // Tested before m_keep_alive, which is false here too and would close at once.
        if (!error && m_drain_after_answer) {
            drain();
            return;
        }
        if (error || !m_keep_alive) {
            close();
            return;
        }
        read();
    }

    // The unread rest of an oversized body would turn the close into a reset that can
    // destroy the answer before the client reads it: read and discard a bounded amount.
    void drain()
    {
        beast::error_code ignored;
        // Ends the sending side so the client sees the answer is complete while its remaining
        // bytes are still being read. Later rounds repeat the call and ignore its error.
        m_stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        m_stream.expires_after(drain_time_limit);
        m_drain_buffer.resize(16 * 1024);
        m_stream.async_read_some(asio::buffer(m_drain_buffer), [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
            self->m_drained += bytes;
            // Tested after adding, so the total can pass the limit by up to one buffer of 16 KiB.
            if (error || self->m_drained > drain_byte_limit) {
                self->m_stream.close();
                return;
            }
            self->drain();
        });
    }

    void close()
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        m_stream.close();
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::shared_ptr<LanRoutes> m_routes;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::response<http::span_body<char const>>> m_response;
    SharedText m_body;
    unsigned m_version { 11 };
    bool m_drain_after_answer { false };
    std::vector<char> m_drain_buffer;
    std::size_t m_drained { 0 };
    bool m_keep_alive { true };

    asio::steady_timer m_timer;
    SceneWait m_wait;
    std::uint64_t m_wait_generation { 0 };
    std::optional<ChangeSignal::Token> m_token;
};

}

void serve_connection(asio::ip::tcp::socket socket, std::shared_ptr<LanRoutes> routes)
{
    std::make_shared<Session>(std::move(socket), std::move(routes))->start();
}

} // namespace quillmark::present
