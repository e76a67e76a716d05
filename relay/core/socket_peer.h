#pragma once

#include "peer.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <deque>
#include <memory>

namespace quillmark::relay {

class Hub;

// A WebSocket peer: reads whole messages up to its role's limit and hands them to
// the hub; writes one message at a time from a queue bounded in bytes. A peer whose
// queue overflows is cut off at once rather than slowing down everyone else.
class SocketPeer final : public Peer, public std::enable_shared_from_this<SocketPeer> {
public:
    SocketPeer(boost::beast::tcp_stream, Hub&, std::size_t queue_limit);

    void accept(boost::beast::http::request<boost::beast::http::string_body>);

    void send_text(std::string text) override;
    void send_binary(std::shared_ptr<std::string const> bytes) override;
    void close(std::uint16_t code, std::string_view reason) override;

private:
    struct Outgoing {
        std::shared_ptr<std::string const> bytes;
        bool binary;
    };

    void enqueue(Outgoing);
    void read();
    void write_next();
    void finish();
    void cut_off();

    boost::beast::websocket::stream<boost::beast::tcp_stream> m_socket;
    boost::beast::flat_buffer m_buffer;
    Hub& m_hub;
    std::size_t m_queue_limit;
    std::deque<Outgoing> m_queue;
    std::size_t m_queued_bytes { 0 };
    bool m_open { false };
    bool m_writing { false };
    bool m_closing { false };
    bool m_finished { false };
    std::uint16_t m_close_code { close_normal };
    std::string m_close_reason;
};

} // namespace quillmark::relay
