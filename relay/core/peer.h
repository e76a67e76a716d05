#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillmark::relay {

enum class Role { Owner, Viewer };

// One WebSocket as the hub sees it. Sending never blocks: a peer queues what it
// cannot write yet and drops itself when the queue outgrows its limit.
class Peer {
public:
    virtual ~Peer() = default;

    virtual void send_text(std::string text) = 0;
    // Shared so that one chunk fanned out to a hundred viewers is held once.
    virtual void send_binary(std::shared_ptr<std::string const> bytes) = 0;
    // Closes after what is already queued.
    virtual void close(std::uint16_t code, std::string_view reason) = 0;

    Role role { Role::Viewer };
    std::string room_id;
    std::string viewer_id;
    std::string address;
};

// WebSocket close codes the relay uses.
inline constexpr std::uint16_t close_normal = 1000;
inline constexpr std::uint16_t close_going_away = 1001;
inline constexpr std::uint16_t close_policy = 1008;
inline constexpr std::uint16_t close_try_later = 1013;

} // namespace quillmark::relay
