/*
 * Carries one WebSocket connection between the network and the hub. accept() does the handshake,
 * then a read loop passes each message to the hub while write_next() drains the outgoing queue one
 * message at a time. A connection ends in one of two ways: close() sends what is queued and then a
 * close frame, while cut_off() and finish() shut the socket at once. Each pending operation holds
 * a shared pointer to the peer, and m_finished ensures that the hub is told of the end only once.
 */
#include "socket_peer.h"

#include "hub.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

namespace quillmark::relay {

namespace beast = boost::beast;
namespace websocket = beast::websocket;

SocketPeer::SocketPeer(beast::tcp_stream stream, Hub& hub, std::size_t queue_limit)
    : m_socket(std::move(stream))
    , m_hub(hub)
    , m_queue_limit(queue_limit)
{
}

// The role must be set before this call, because it selects the read limit.
void SocketPeer::accept(beast::http::request<beast::http::string_body> request)
{
    // The WebSocket stream has its own timeouts, and the TCP stream's timer would interfere with
    // them.
    beast::get_lowest_layer(m_socket).expires_never();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    // Pings find the sockets of viewers that vanished without a close.
    timeouts.idle_timeout = std::chrono::seconds(60);
    timeouts.keep_alive_pings = true;
    m_socket.set_option(timeouts);
    m_socket.read_message_max(role == Role::Owner ? chunk_header_bytes + chunk_payload_limit : viewer_text_limit);
    m_socket.auto_fragment(false);
    m_socket.async_accept(request, [self = shared_from_this()](beast::error_code error) {
        if (error) {
            // The hub has not seen this peer yet, so it is not told of the end either.
            self->m_finished = true;
            return;
        }
        self->m_open = true;
        // The hub learns of the peer before the first read, so no message comes from a peer it
        // does not know. Anything queued before the handshake finished goes out with write_next()
        // below.
        self->m_hub.on_open(self);
        self->read();
        self->write_next();
    });
}

void SocketPeer::read()
{
    if (m_finished)
        return;
    m_socket.async_read(m_buffer, [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (error) {
            self->finish();
            return;
        }
        // Messages are discarded while closing, but reading goes on: the end of the connection
        // shows up as a read error, and that is what leads to finish().
        if (self->m_closing) {
            self->m_buffer.clear();
            self->read();
            return;
        }
        if (self->m_socket.got_text()) {
            auto text = beast::buffers_to_string(self->m_buffer.data());
            self->m_buffer.clear();
            // The stream's limit for an owner has to admit a whole binary chunk, so text gets its
            // own check. A text of exactly the limit passes.
            if (self->role == Role::Owner && text.size() > owner_text_limit) {
                self->close(close_policy, "too large");
            } else {
                std::shared_ptr<Peer> peer = self;
                self->m_hub.on_text(peer, text);
            }
        } else {
            // Held as shared constant bytes, so several peers can queue the same message without
            // copying it.
            auto bytes = std::make_shared<std::string const>(beast::buffers_to_string(self->m_buffer.data()));
            self->m_buffer.clear();
            self->m_hub.on_binary(*self, std::move(bytes));
        }
        self->read();
    });
}

void SocketPeer::send_text(std::string text)
{
    enqueue({ std::make_shared<std::string const>(std::move(text)), false });
}

void SocketPeer::send_binary(std::shared_ptr<std::string const> bytes)
{
    enqueue({ std::move(bytes), true });
}

void SocketPeer::enqueue(Outgoing outgoing)
{
    if (m_closing || m_finished)
        return;
    m_queued_bytes += outgoing.bytes->size();
    m_queue.push_back(std::move(outgoing));
    // The total includes the message being written, and the limit itself is allowed: with a limit
    // of 100 and 60 queued, 40 more fit and 41 cut the peer off.
    if (m_queued_bytes > m_queue_limit) {
        cut_off();
        return;
    }
    write_next();
}

void SocketPeer::write_next()
{
    // Beast allows one write at a time. Callers may call this freely: a message that has to wait
    // is picked up when the handshake or the current write completes.
    if (!m_open || m_writing || m_finished)
        return;
    if (m_queue.empty()) {
        // The close frame goes out only once the queue is empty, so earlier messages are sent
        // first.
        if (m_closing) {
            m_writing = true;
            m_socket.async_close(websocket::close_reason(static_cast<websocket::close_code>(m_close_code), m_close_reason), [self = shared_from_this()](beast::error_code) {
                self->m_writing = false;
            });
        }
        return;
    }
    m_writing = true;
    // The write uses these bytes until it completes. Appending to a deque leaves references to its
    // elements valid, and the front is removed only in the completion handler.
    auto const& next = m_queue.front();
    m_socket.binary(next.binary);
    m_socket.async_write(boost::asio::buffer(*next.bytes), [self = shared_from_this()](beast::error_code error, std::size_t) {
        self->m_writing = false;
        self->m_queued_bytes -= self->m_queue.front().bytes->size();
        self->m_queue.pop_front();
        // The peer ended during this write, so the remaining messages are dropped.
        if (self->m_finished) {
            self->m_queue.clear();
            return;
        }
        if (error) {
            self->finish();
            return;
        }
        self->write_next();
    });
}

void SocketPeer::close(std::uint16_t code, std::string_view reason)
{
    if (m_closing || m_finished)
        return;
    m_closing = true;
    m_close_code = code;
    // A close frame has room for 123 bytes of reason, and 100 stays within that.
    m_close_reason = std::string(reason.substr(0, 100));
    write_next();
}

// Setting the flag here turns a later finish() into a no-op, so the hub gets on_dropped_slow() and
// not on_closed() as well.
void SocketPeer::cut_off()
{
    if (m_finished)
        return;
    // The write in flight still points into the queue; it completes with an error
    // once the socket is closed and frees its own entry.
    m_finished = true;
    beast::error_code ignored;
    beast::get_lowest_layer(m_socket).socket().close(ignored);
    // Later, not now: the hub may be walking the room's viewers to send this very message.
    boost::asio::post(m_socket.get_executor(), [self = shared_from_this()] { self->m_hub.on_dropped_slow(*self); });
}

// Reached from failed reads and failed writes; when both fail, the first one reports and the
// second returns. Unlike cut_off(), it can call the hub directly, because it runs from a
// completion handler and not from inside a send.
void SocketPeer::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    beast::error_code ignored;
    beast::get_lowest_layer(m_socket).socket().close(ignored);
    m_hub.on_closed(*this);
}

} // namespace quillmark::relay
