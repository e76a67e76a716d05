#pragma once

#include "bus.h"
#include "log.h"
#include "options.h"
#include "peer.h"
#include "rate_limiter.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quillmark::relay {

// Bytes of a chunk header: sequence (u32), index (u16), count (u16), big-endian.
inline constexpr std::size_t chunk_header_bytes = 8;
inline constexpr std::size_t chunk_payload_limit = 65536;
inline constexpr std::size_t owner_text_limit = 64 * 1024;
inline constexpr std::size_t viewer_text_limit = 4 * 1024;
inline constexpr std::size_t comment_characters = 120;
inline constexpr std::size_t author_characters = 40;
inline constexpr std::size_t admission_batch_limit = 10;

// The rooms and their protocol, free of sockets: the server feeds it connections
// and messages on one thread, and it answers through the peers. It only ever
// forwards the presenter's binary chunks and key boxes; it cannot read them.
//
// Owner: POST create → socket ?room=ID → `host` {token} → `ready`, `state`,
// `request`/`left` per viewer, `refresh` after admissions, `comment` from viewers.
// Viewer: socket ?code=CODE → `join` {publicKey} → `waiting` {viewerId, roomId,
// hostKey} → `admitted` {keyBox} → binary chunks from the next frame start,
// `state`, `comment`; `closed` {reason} before the relay closes it. An admitted
// viewer may send `comment` and `resync` (it lost a frame: the owner is asked to
// `refresh`).
class Hub {
public:
    using Clock = std::chrono::steady_clock;

    Hub(Options const&, Log const&);

    struct HttpAnswer {
        unsigned status;
        nlohmann::json body;
    };
    HttpAnswer create_room(std::string_view body, std::string const& address, Clock::time_point now = Clock::now());

    // Decided before the upgrade, so refused connections cost no WebSocket.
    struct ConnectTarget {
        Role role;
        std::string room_id;
    };
    struct ConnectRefusal {
        unsigned status;
        std::string reason;
    };
    std::variant<ConnectTarget, ConnectRefusal> check_connect(std::string_view room, std::string_view code, std::string const& address);

    void on_open(std::shared_ptr<Peer> const&);
    void on_text(std::shared_ptr<Peer> const&, std::string_view text);
    void on_binary(Peer&, std::shared_ptr<std::string const> bytes);
    void on_closed(Peer&);
    // A peer that fell too far behind; it is gone already.
    void on_dropped_slow(Peer&);

    // Ends expired rooms; call about once a second.
    void sweep(Clock::time_point now = Clock::now());
    // Ends every room (shutdown).
    void end_all();

    std::size_t room_count() const { return m_rooms.size(); }

    // Shares rooms with other instances from now on: `rooms` are those already stored
    // (id → record). The instance holding a room's presenter decides for it; the others
    // carry its viewers' joins, comments and departures to it over the room's channel
    // and fan its chunks and messages out to their own viewers.
    void join_cluster(Bus&, std::map<std::string, std::string> const& rooms);
    void on_bus_message(std::string const& channel, std::string const& payload);

private:
    struct Viewer {
        // Null for a viewer connected to another instance (known to the presenter's instance only).
        std::shared_ptr<Peer> peer;
        bool joined { false };
        bool admitted { false };
        // Chunks go out from the first chunk of a frame on, never mid-frame.
        bool in_frame { false };
    };
    struct Room {
        std::string id;
        std::string owner_token;
        std::string code;
        std::string owner_key;
        std::size_t max_viewers;
        Clock::time_point created;
        std::shared_ptr<Peer> owner;
        bool owner_ready { false };
        bool paused { false };
        bool free_view { false };
        bool locked { false };
        std::map<std::string, Viewer> viewers;
        std::size_t admitted_count { 0 };
        // Cluster: the presenter is connected to another instance; this instance made the
        // room (and sweeps it); the room's channel is subscribed, and what waits for that.
        bool owner_elsewhere { false };
        bool made_here { true };
        bool subscribing { false };
        bool subscribed { false };
        std::vector<std::string> waiting_for_channel;
    };

    Room* room_of(Peer const&);
    void on_owner_text(Room&, std::shared_ptr<Peer> const&, nlohmann::json const&, std::string const& type);
    void on_viewer_text(Room&, Peer&, nlohmann::json const&, std::string const& type);
    void accept_batch(Room&, nlohmann::json const& entries);
    void relay_comment(Room&, std::string text, std::string author, bool danmaku, bool from_host);
    void broadcast_state(Room&);
    void remove_viewer(Room&, std::string const& viewer_id, bool tell_owner);
    // `from_cluster`: another instance ended it, so nothing goes back out.
    void end_room(std::string const& room_id, std::string_view reason, bool from_cluster = false);
    void send_to_admitted(Room&, std::string const& text);
    void fan_out(Room&, std::shared_ptr<std::string const> const& chunk, unsigned index);
    // Cluster plumbing; all do nothing when running alone.
    void share_room(Room const&);
    void subscribe_room(Room&, std::function<void(Room&)> then = nullptr);
    void publish(Room const&, char kind, std::string const& body);
    void tell_owner_instance(Room&, nlohmann::json body);
    void on_room_record(std::string const& id, std::string const& record);
    void on_owner_request(Room&, nlohmann::json const&);
    void refuse(Peer&, std::string_view reason, std::uint16_t code = close_policy);

    Options m_options;
    Log m_log;
    RateLimiter m_joins;
    RateLimiter m_creations;
    RateLimiter m_comments;
    RateLimiter m_resyncs;
    std::unordered_map<std::string, Room> m_rooms;
    std::unordered_map<std::string, std::string> m_room_by_code;
    Bus* m_bus { nullptr };
    std::string m_instance;
};

} // namespace quillmark::relay
