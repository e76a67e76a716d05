/*
 * Keeps the relay's rooms, each with at most one presenter and its viewers, and passes messages
 * between them. create_room records a room, check_connect turns an id or code into a role, on_open
 * seats viewers, and on_text and on_binary act on what a connection sends; on_closed undoes the
 * seating. m_rooms and m_room_by_code must change together. With a Bus, an instance without the
 * presenter sends its viewers' events to the presenter's instance, which decides and publishes the
 * results. The methods take no lock, so calls must not overlap.
 */
#include "hub.h"

#include "support/crypto.h"
#include "support/json_fields.h"
#include "support/json_parse.h"
#include "support/utf8.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>

namespace quillmark::relay {

using nlohmann::json;
using support::bool_field;
using support::string_field;

namespace {

constexpr std::size_t code_length = 8;
constexpr std::size_t public_key_limit = 2048;
constexpr std::size_t key_box_limit = 1024;
// No 0/O or 1/I: codes are read aloud and typed.
constexpr std::string_view code_alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Empty text fails, and so does "=" padding. The unsigned char parameter keeps isalnum defined for
// bytes above 127.
bool is_base64url(std::string_view text, std::size_t limit)
{
    return !text.empty() && text.size() <= limit && std::ranges::all_of(text, [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

// The alphabet has 32 symbols and 256 is a multiple of 32, so every symbol stands for 8 byte
// values and none is favoured; byte 33 gives index 1, "B". Uniqueness is left to create_room.
std::string random_code()
{
    unsigned char bytes[code_length];
    RAND_bytes(bytes, sizeof bytes);
    std::string code;
    for (auto byte : bytes)
        code += code_alphabet[byte % code_alphabet.size()];
    return code;
}

// Undoes how people type a code: "abcd-efgh" becomes "ABCDEFGH", the form used as key in
// m_room_by_code.
std::string normalized_code(std::string_view text)
{
    std::string code;
    for (unsigned char c : text) {
        if (c == '-')
            continue;
        code += static_cast<char>(std::toupper(c));
    }
    return code;
}

std::string message(std::string_view type, json fields = json::object())
{
    fields["type"] = type;
    // The default handler throws on invalid UTF-8; replace lets text from a client be sent on
    // regardless.
    return fields.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::int64_t epoch_milliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Repairs the encoding first, then trims, then cuts, so the limit counts characters of valid text
// without leading space. Blank text comes out empty.
std::string comment_text(std::string_view text, std::size_t limit)
{
    auto trimmed = support::trim_white_space(support::lossy_utf8(text));
    return std::string(support::first_characters(trimmed, limit));
}

}

// Each limiter takes a burst and a rate. Joins and creations are counted per address, comments and
// resyncs per room and viewer.
Hub::Hub(Options const& options, Log const& log)
    : m_options(options)
    , m_log(log)
    , m_joins(options.join_burst, options.join_rate)
    , m_creations(options.create_burst, options.create_rate)
    , m_comments(5, 1)
    , m_resyncs(2, 0.5)
{
}

// The limits are checked before the body is parsed, so a request refused for its content has
// already been counted against its address.
Hub::HttpAnswer Hub::create_room(std::string_view body, std::string const& address, Clock::time_point now)
{
    if (!m_creations.allow(address, now)) {
        m_log.warn("create_rate_limited", { { "address", address } });
        return { 429, { { "error", "Too many rooms created; try again later" } } };
    }
    if (m_rooms.size() >= m_options.max_rooms) {
        m_log.warn("create_refused_full");
        return { 503, { { "error", "The relay is full; try again later" } } };
    }
    auto request = support::parse_json_or_discarded(body);
    auto public_key = string_field(request, "publicKey");
    if (!public_key || !is_base64url(*public_key, public_key_limit))
        return { 400, { { "error", "publicKey must be a base64url public key" } } };
    auto const* protocol = support::field(request, "protocol");
    if (protocol == nullptr || !protocol->is_number_integer() || protocol->get<std::int64_t>() != 2)
        return { 400, { { "error", "Unsupported protocol" } } };
    std::size_t max_viewers = m_options.max_viewers;
    // A client can lower the limit but not raise it: with 100 allowed, asking for 30 gives 30 and
    // asking for 500 gives 100. Zero, negative or non-integer values are ignored.
    if (auto const* asked = support::field(request, "maxViewers"); asked != nullptr && asked->is_number_integer() && asked->get<std::int64_t>() > 0)
        max_viewers = std::min<std::size_t>(max_viewers, asked->get<std::int64_t>());

    std::string code;
    do
        code = random_code();
    while (m_room_by_code.contains(code));
    Room room {
        .id = support::uuid_v4(),
        .owner_token = support::random_hex(32),
        .code = code,
        .owner_key = *public_key,
        .max_viewers = max_viewers,
        .created = now,
    };
    // Built now because room is moved into the map below.
    json answer = { { "roomId", room.id }, { "ownerToken", room.owner_token }, { "code", room.code }, { "maxViewers", max_viewers } };
    m_log.info("room_created", { { "room", room.id }, { "maxViewers", max_viewers } });
    m_room_by_code.emplace(room.code, room.id);
    auto id = room.id;
    share_room(m_rooms.emplace(std::move(id), std::move(room)).first->second);
    return { 200, std::move(answer) };
}

// Only looks up: nothing is reserved, so on_open checks the room again once the socket is up.
std::variant<Hub::ConnectTarget, Hub::ConnectRefusal> Hub::check_connect(std::string_view room_id, std::string_view code, std::string const& address)
{
    // A room id means the presenter's side and wins over any code; the token is checked later, by
    // the first message in on_owner_text.
    if (!room_id.empty()) {
        auto found = m_rooms.find(std::string(room_id));
        if (found == m_rooms.end())
            return ConnectRefusal { 404, "No such room" };
        return ConnectTarget { Role::Owner, found->first };
    }
    if (!m_joins.allow(address)) {
        m_log.warn("join_rate_limited", { { "address", address } });
        return ConnectRefusal { 429, "Too many joins; try again later" };
    }
    auto found = m_room_by_code.find(normalized_code(code));
    if (found == m_room_by_code.end())
        return ConnectRefusal { 404, "No such room" };
    return ConnectTarget { Role::Viewer, found->second };
}

// Null once the room has ended, which is how late events from its connections are dropped. The
// pointer is good only until the room is erased.
Hub::Room* Hub::room_of(Peer const& peer)
{
    auto found = m_rooms.find(peer.room_id);
    return found == m_rooms.end() ? nullptr : &found->second;
}

// Sends the reason as a message before the close. The room's record is not touched: callers remove
// the viewer themselves or leave it to on_closed.
void Hub::refuse(Peer& peer, std::string_view reason, std::uint16_t code)
{
    peer.send_text(message("closed", { { "reason", reason } }));
    peer.close(code, reason);
}

void Hub::on_open(std::shared_ptr<Peer> const& peer)
{
    auto* room = room_of(*peer);
    if (room == nullptr) {
        refuse(*peer, "notFound");
        return;
    }
    // The owner's seat is taken only by `host` with the token: viewers learn the room
    // id, so a bare connection must not be able to hold it.
    if (peer->role == Role::Owner)
        return;
    if (room->locked) {
        refuse(*peer, "locked", close_try_later);
        return;
    }
    // Counts viewers still waiting for admission too, so max_viewers bounds connections, not only
    // admitted viewers.
    if (room->viewers.size() >= room->max_viewers) {
        refuse(*peer, "full", close_try_later);
        return;
    }
    std::string id;
    do
        id = support::random_hex(16);
    while (room->viewers.contains(id));
    peer->viewer_id = id;
    room->viewers.emplace(id, Viewer { .peer = peer });
    if (!room->owner)
        subscribe_room(*room);
}

void Hub::on_text(std::shared_ptr<Peer> const& shared, std::string_view text)
{
    auto& peer = *shared;
    auto* room = room_of(peer);
    if (room == nullptr)
        return;
    auto value = support::parse_json_or_discarded(text);
    auto type = string_field(value, "type");
    if (!type) {
        m_log.warn("protocol_error", { { "room", room->id }, { "problem", "not a typed JSON object" } });
        refuse(peer, "protocol");
        return;
    }
    if (peer.role == Role::Owner)
        on_owner_text(*room, shared, value, *type);
    else
        on_viewer_text(*room, peer, value, *type);
}

void Hub::on_owner_text(Room& room, std::shared_ptr<Peer> const& shared, json const& value, std::string const& type)
{
    auto& peer = *shared;
    // Until this connection holds the seat, the one message it may send is `host` with the right
    // token.
    if (room.owner.get() != &peer) {
        auto token = string_field(value, "token");
        if (type != "host" || !token || !support::constant_time_equals(*token, room.owner_token)) {
            m_log.warn("owner_refused", { { "room", room.id } });
            refuse(peer, "unauthorized");
            return;
        }
        if (room.owner || room.owner_elsewhere) {
            refuse(peer, "busy");
            return;
        }
        // The seat is taken before the subscription is confirmed, so a second host meanwhile gets
        // "busy".
        room.owner = shared;
        room.owner_ready = true;
        m_log.info("owner_connected", { { "room", room.id } });
        // May run later, from the bus callback. ready.owner is still set then: a presenter who
        // leaves ends the room, and subscribe_room skips rooms that are gone.
        auto start = [this](Room& ready) {
            share_room(ready);
            ready.owner->send_text(message("ready"));
            broadcast_state(ready);
        };
        // With other instances: ready once this one hears the room's channel, which is
        // where their viewers' joins arrive.
        if (m_bus)
            subscribe_room(room, start);
        else
            start(room);
        return;
    }
    // Shared by the three switches: a missing or non-boolean value leaves the switch alone and
    // counts as a protocol error.
    auto flag = [&](bool& target) {
        auto given = bool_field(value, "value");
        if (!given)
            return false;
        target = *given;
        broadcast_state(room);
        return true;
    };
    bool understood = true;
    if (type == "acceptBatch") {
        auto const* entries = support::field(value, "entries");
        understood = entries != nullptr && entries->is_array() && entries->size() <= admission_batch_limit;
        if (understood)
            accept_batch(room, *entries);
    } else if (type == "reject") {
        auto viewer_id = string_field(value, "viewerId");
        understood = viewer_id.has_value();
        if (understood) {
            auto found = room.viewers.find(*viewer_id);
            // An unknown id is passed over without an error, as the viewer may have left while the
            // presenter was answering.
            if (found != room.viewers.end() && !found->second.admitted) {
                auto viewer = found->second.peer;
                remove_viewer(room, *viewer_id, false);
                // No peer means the viewer is connected to another instance, which gets the answer
                // over the channel.
                if (viewer)
                    refuse(*viewer, "rejected");
                else
                    publish(room, 'P', json { { "viewerId", *viewer_id }, { "refuse", "rejected" } }.dump());
            }
        }
    } else if (type == "pause") {
        understood = flag(room.paused);
    } else if (type == "free") {
        understood = flag(room.free_view);
    } else if (type == "lock") {
        understood = flag(room.locked);
    } else if (type == "comment") {
        auto text = string_field(value, "text");
        understood = text.has_value();
        if (understood)
            relay_comment(room, *text, string_field(value, "author").value_or(""), bool_field(value, "danmaku").value_or(true), true);
    } else if (type == "end") {
        // The room no longer exists after this call, so return before anything reads it again.
        end_room(room.id, "ended");
        return;
    } else {
        understood = false;
    }
    if (!understood) {
        m_log.warn("protocol_error", { { "room", room.id }, { "role", "owner" }, { "type", type.substr(0, 32) } });
        refuse(peer, "protocol");
    }
}

void Hub::accept_batch(Room& room, json const& entries)
{
    bool admitted_any = false;
    for (auto const& entry : entries) {
        auto viewer_id = string_field(entry, "viewerId");
        auto key_box = string_field(entry, "keyBox");
        if (!viewer_id || !key_box)
            continue;
        auto found = room.viewers.find(*viewer_id);
        // A repeated entry finds admitted already set, so it neither counts twice nor sends a
        // second key box.
        if (found == room.viewers.end() || !found->second.joined || found->second.admitted)
            continue;
        if (!is_base64url(*key_box, key_box_limit)) {
            auto viewer = found->second.peer;
            remove_viewer(room, *viewer_id, true);
            if (viewer)
                refuse(*viewer, "rejected");
            else
                publish(room, 'P', json { { "viewerId", *viewer_id }, { "refuse", "rejected" } }.dump());
            continue;
        }
        found->second.admitted = true;
        // admitted_count must equal the number of records with admitted set; remove_viewer does
        // the matching decrement.
        ++room.admitted_count;
        if (found->second.peer)
            found->second.peer->send_text(message("admitted", { { "keyBox", *key_box } }));
        else
            publish(room, 'P', json { { "viewerId", *viewer_id }, { "keyBox", *key_box } }.dump());
        admitted_any = true;
    }
    if (!admitted_any)
        return;
    m_log.info("viewers_admitted", { { "room", room.id }, { "viewers", room.admitted_count } });
    // Once for the whole batch, and before the refresh, so newcomers learn the state ahead of the
    // scene.
    broadcast_state(room);
    // Newcomers need a whole scene before patches mean anything.
    room.owner->send_text(message("refresh"));
}

void Hub::on_viewer_text(Room& room, Peer& peer, json const& value, std::string const& type)
{
    auto found = room.viewers.find(peer.viewer_id);
    if (found == room.viewers.end())
        return;
    auto& viewer = found->second;
    // A second join doesn't match here and ends as a protocol error at the bottom.
    if (type == "join" && !viewer.joined) {
        auto key = string_field(value, "publicKey");
        if (!key || !is_base64url(*key, public_key_limit)) {
            remove_viewer(room, peer.viewer_id, false);
            refuse(peer, "protocol");
            return;
        }
        viewer.joined = true;
        if (!(room.owner && room.owner_ready) && !room.owner_elsewhere) {
            remove_viewer(room, peer.viewer_id, false);
            refuse(peer, "notStarted", close_try_later);
            return;
        }
        peer.send_text(message("waiting", { { "viewerId", peer.viewer_id }, { "roomId", room.id }, { "hostKey", room.owner_key }, { "protocol", 2 } }));
        // The presenter is asked directly when connected here, otherwise through its instance;
        // either way the answer comes later as an admission or a refusal.
        if (room.owner)
            room.owner->send_text(message("request", { { "viewerId", peer.viewer_id }, { "publicKey", *key } }));
        else
            tell_owner_instance(room, { { "event", "join" }, { "viewerId", peer.viewer_id }, { "publicKey", *key } });
        return;
    }
    if (type == "comment" && viewer.admitted) {
        auto text = string_field(value, "text");
        if (!text) {
            remove_viewer(room, peer.viewer_id, true);
            refuse(peer, "protocol");
            return;
        }
        if (!m_comments.allow(room.id + "/" + peer.viewer_id)) {
            peer.send_text(message("commentRefused", { { "reason", "rate" } }));
            return;
        }
        if (room.owner)
            relay_comment(room, *text, string_field(value, "author").value_or(""), bool_field(value, "danmaku").value_or(true), false);
        else
            tell_owner_instance(room, { { "event", "comment" }, { "viewerId", peer.viewer_id }, { "text", *text },
                                          { "author", string_field(value, "author").value_or("") },
                                          { "danmaku", bool_field(value, "danmaku").value_or(true) } });
        return;
    }
    if (type == "resync" && viewer.admitted) {
        // A viewer that lost a frame needs a whole scene; several at once share one.
        if (m_resyncs.allow(room.id + "/" + peer.viewer_id)) {
            if (room.owner)
                room.owner->send_text(message("refresh"));
            else
                tell_owner_instance(room, { { "event", "resync" }, { "viewerId", peer.viewer_id } });
        }
        // Done even when the limiter held the request back: fan_out then skips this viewer until a
        // frame starts again at chunk 0.
        viewer.in_frame = false;
        return;
    }
    m_log.warn("protocol_error", { { "room", room.id }, { "role", "viewer" }, { "admitted", viewer.admitted }, { "type", type.substr(0, 32) } });
    // Removing the viewer frees its record: decide the reason first.
    auto const reason = viewer.admitted || type != "comment" ? "protocol" : "notAdmitted";
    remove_viewer(room, peer.viewer_id, true);
    refuse(peer, reason);
}

// Runs on the presenter's instance only and builds a new object, so nothing else from the sender's
// JSON is passed on. Text that is blank after trimming is dropped without an answer.
void Hub::relay_comment(Room& room, std::string text, std::string author, bool danmaku, bool from_host)
{
    auto cut = comment_text(text, comment_characters);
    if (cut.empty())
        return;
    json fields = {
        { "id", support::random_hex(8) },
        { "text", cut },
        { "danmaku", danmaku },
        { "ts", epoch_milliseconds() },
        { "fromHost", from_host },
    };
    if (auto name = comment_text(author, author_characters); !name.empty())
        fields["author"] = name;
    auto text_message = message("comment", fields);
    // The presenter's own reply comes back too, so it is listed like every other comment.
    if (room.owner && room.owner_ready)
        room.owner->send_text(text_message);
    send_to_admitted(room, text_message);
}

// Delivers to viewers connected here, then publishes for the other instances. Only the presenter's
// instance publishes; an instance that calls this for a received 'V' has no owner, so the text
// doesn't circle.
void Hub::send_to_admitted(Room& room, std::string const& text)
{
    for (auto& [id, viewer] : room.viewers) {
        if (viewer.admitted && viewer.peer)
            viewer.peer->send_text(text);
    }
    if (room.owner)
        publish(room, 'V', text);
}

void Hub::on_binary(Peer& peer, std::shared_ptr<std::string const> bytes)
{
    auto* room = room_of(peer);
    if (room == nullptr)
        return;
    // Chunks are taken only from the connection that holds the seat; an owner connection that
    // hasn't sent `host` is refused like a viewer.
    if (peer.role != Role::Owner || room->owner.get() != &peer || !room->owner_ready) {
        m_log.warn("protocol_error", { { "room", room->id }, { "problem", "binary from a viewer or unready owner" } });
        if (peer.role == Role::Viewer)
            remove_viewer(*room, peer.viewer_id, true);
        refuse(peer, "protocol");
        return;
    }
    auto const& data = *bytes;
    auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(data[i])); };
    bool valid = data.size() > chunk_header_bytes && data.size() <= chunk_header_bytes + chunk_payload_limit;
    // Big-endian pairs: bytes 4 and 5 holding 1 and 2 give index 258. They are read only after the
    // size check.
    unsigned index = valid ? (byte(4) << 8 | byte(5)) : 0;
    unsigned count = valid ? (byte(6) << 8 | byte(7)) : 0;
    if (!valid || count == 0 || index >= count) {
        m_log.warn("protocol_error", { { "room", room->id }, { "problem", "malformed chunk" }, { "bytes", data.size() } });
        refuse(peer, "protocol");
        return;
    }
    fan_out(*room, bytes, index);
    publish(*room, 'C', data);
}

// Starts a viewer only at a frame's first chunk: one admitted after chunk 1 of a frame with chunks
// 0 to 3 misses chunks 2 and 3 and begins with the next chunk 0.
void Hub::fan_out(Room& room, std::shared_ptr<std::string const> const& chunk, unsigned index)
{
    for (auto& [id, viewer] : room.viewers) {
        if (!viewer.admitted || !viewer.peer)
            continue;
        if (index == 0)
            viewer.in_frame = true;
        if (viewer.in_frame)
            viewer.peer->send_binary(chunk);
    }
}

// Can be repeated for one peer, for instance after on_dropped_slow: the second time the record is
// gone and nothing happens.
void Hub::on_closed(Peer& peer)
{
    auto* room = room_of(peer);
    if (room == nullptr)
        return;
    if (peer.role == Role::Owner) {
        // An owner connection that never took the seat must not end the room when it closes.
        if (room->owner.get() == &peer) {
            m_log.info("owner_disconnected", { { "room", room->id } });
            end_room(room->id, "ended");
        }
        return;
    }
    if (room->viewers.contains(peer.viewer_id))
        remove_viewer(*room, peer.viewer_id, true);
}

void Hub::on_dropped_slow(Peer& peer)
{
    m_log.warn("slow_consumer_dropped", { { "room", peer.room_id }, { "role", peer.role == Role::Owner ? "owner" : "viewer" } });
    on_closed(peer);
}

// viewer_id is read after the erase, so it must not refer to the map's own key. Pass tell_owner as
// false when the presenter already knows of the removal or never heard of the viewer.
void Hub::remove_viewer(Room& room, std::string const& viewer_id, bool tell_owner)
{
    auto found = room.viewers.find(viewer_id);
    if (found == room.viewers.end())
        return;
    bool was_admitted = found->second.admitted;
    bool was_joined = found->second.joined;
    bool here = found->second.peer != nullptr;
    room.viewers.erase(found);
    if (was_admitted)
        --room.admitted_count;
    // The presenter hears only of viewers that joined, because it never saw a request for the
    // others. It is told directly, or through its instance if the viewer was connected here.
    if (tell_owner && was_joined && room.owner && room.owner_ready)
        room.owner->send_text(message("left", { { "viewerId", viewer_id } }));
    else if (tell_owner && was_joined && here && room.owner_elsewhere)
        tell_owner_instance(room, { { "event", "left" }, { "viewerId", viewer_id } });
    // State counts are the presenter's instance's to tell.
    if (!room.owner)
        return;
    if (was_admitted)
        broadcast_state(room);
}

// Besides the clients, other instances read this message: on_bus_message takes `locked` from it
// and learns that the room has a presenter.
void Hub::broadcast_state(Room& room)
{
    auto state = message("state", {
        { "viewers", room.admitted_count },
        { "maxViewers", room.max_viewers },
        { "gzip", m_options.gzip },
        { "paused", room.paused },
        { "freeView", room.free_view },
        { "locked", room.locked },
    });
    if (room.owner && room.owner_ready)
        room.owner->send_text(state);
    send_to_admitted(room, state);
}

// Takes the room out of both maps before telling anyone, so a close that comes back through
// on_closed finds no room. from_cluster marks an end heard from another instance, which must not
// be published again.
void Hub::end_room(std::string const& room_id, std::string_view reason, bool from_cluster)
{
    auto found = m_rooms.find(room_id);
    if (found == m_rooms.end())
        return;
    // room_id may refer into the entry erased here, so below only room.id is read.
    auto room = std::move(found->second);
    m_rooms.erase(found);
    m_room_by_code.erase(room.code);
    m_log.info("room_ended", { { "room", room.id }, { "reason", reason }, { "viewers", room.admitted_count } });
    if (m_bus && !from_cluster) {
        if (room.owner_elsewhere) {
            // Only this instance's share of the room goes: the presenter lives on elsewhere.
            for (auto const& [id, viewer] : room.viewers)
                if (viewer.joined)
                    tell_owner_instance(room, { { "event", "left" }, { "viewerId", id } });
        } else {
            // 'E' carries the reason; an instance that only hears of the record's removal reports
            // "ended".
            publish(room, 'E', std::string(reason));
            m_bus->forget_room(room.id);
        }
    }
    if (m_bus && (room.subscribed || room.subscribing))
        m_bus->unsubscribe("quillmark:room:" + room.id);
    for (auto& [id, viewer] : room.viewers)
        if (viewer.peer)
            refuse(*viewer.peer, reason, close_going_away);
    if (room.owner)
        room.owner->close(close_normal, reason);
}

void Hub::sweep(Clock::time_point now)
{
    // Collected first because end_room erases from m_rooms, which the loop is walking.
    std::vector<std::pair<std::string, std::string_view>> ending;
    for (auto const& [id, room] : m_rooms) {
        // The presenter's instance decides for a room, or the one that made it while nobody presents.
        bool decides = room.owner || (room.made_here && !room.owner_elsewhere);
        if (!decides)
            continue;
        // The lifetime ends a room even while it is presented; room_idle applies only to one
        // without a presenter. Both count from creation: with room_idle at 600 seconds, an
        // unpresented room goes at the first sweep after 600.
        if (now - room.created > m_options.room_lifetime)
            ending.emplace_back(id, "expired");
        else if (!room.owner && now - room.created > m_options.room_idle)
            ending.emplace_back(id, "expired");
    }
    for (auto const& [id, reason] : ending)
        end_room(id, reason);
    m_joins.forget_idle(now);
    m_creations.forget_idle(now);
    m_comments.forget_idle(now);
    m_resyncs.forget_idle(now);
}

void Hub::end_all()
{
    std::vector<std::string> ids;
    for (auto const& [id, room] : m_rooms)
        ids.push_back(id);
    for (auto const& id : ids)
        end_room(id, "shutdown");
}

// ---- several instances ------------------------------------------------------------
//
// A room's channel carries one kind byte, the sending instance's id, then the body:
// 'C' a chunk, 'V' a text for every admitted viewer, 'O' a viewer's event for the
// presenter's instance (JSON), 'P' an answer for one viewer (JSON), 'E' the end.

namespace {

constexpr std::size_t instance_id_length = 16;

std::string room_channel(std::string const& room_id)
{
    return "quillmark:room:" + room_id;
}

}

// The hub keeps the bus's address, so the bus must outlive its use here. The instance id has to be
// set before anything is published, as receivers use it to skip their own messages.
void Hub::join_cluster(Bus& bus, std::map<std::string, std::string> const& rooms)
{
    m_bus = &bus;
    m_instance = support::random_hex(instance_id_length / 2);
    for (auto const& [id, record] : rooms)
        on_room_record(id, record);
    m_log.info("cluster_joined", { { "instance", m_instance }, { "rooms", rooms.size() } });
}

void Hub::share_room(Room const& room)
{
    if (!m_bus)
        return;
    json record = {
        { "code", room.code }, { "ownerToken", room.owner_token }, { "ownerKey", room.owner_key },
        { "maxViewers", room.max_viewers }, { "owner", room.owner != nullptr },
        // Wall-clock milliseconds: each instance's steady clock starts elsewhere.
        { "created", epoch_milliseconds() - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - room.created).count() },
    };
    m_bus->store_room(room.id, record.dump());
}

void Hub::on_room_record(std::string const& id, std::string const& text)
{
    auto record = support::parse_json_or_discarded(text);
    auto code = string_field(record, "code");
    auto token = string_field(record, "ownerToken");
    auto key = string_field(record, "ownerKey");
    auto const* max = support::field(record, "maxViewers");
    if (!code || !token || !key || max == nullptr || !max->is_number_unsigned())
        return;
    bool owned = bool_field(record, "owner").value_or(false);
    // For a known room the record can only add that a presenter exists elsewhere; the instance
    // that holds the presenter ignores it, including its own record coming back.
    if (auto found = m_rooms.find(id); found != m_rooms.end()) {
        if (owned && !found->second.owner)
            found->second.owner_elsewhere = true;
        return;
    }
    Room room {
        .id = id,
        .owner_token = *token,
        .code = *code,
        .owner_key = *key,
        .max_viewers = max->get<std::size_t>(),
        .created = Clock::now(),
    };
    if (auto const* created = support::field(record, "created"); created != nullptr && created->is_number_integer()) {
        // Turns wall-clock time back into this instance's steady clock: created 95000 and now
        // 101000 give an age of 6000 ms. The floor of zero covers a clock running behind the
        // sender's.
        auto age = std::chrono::milliseconds(std::max<std::int64_t>(0, epoch_milliseconds() - created->get<std::int64_t>()));
        room.created = Clock::now() - age;
    }
    room.owner_elsewhere = owned;
    // Keeps sweep here from ending a room that its maker watches over.
    room.made_here = false;
    m_room_by_code.emplace(room.code, id);
    m_rooms.emplace(id, std::move(room));
}

// Runs `then` at once if the channel is already heard, otherwise on confirmation. While one
// subscription is pending, a call without `then` has nothing to add, but one with it subscribes
// again so that its callback runs. Without a bus `then` is not run, so on_owner_text calls its
// start itself.
void Hub::subscribe_room(Room& room, std::function<void(Room&)> then)
{
    if (!m_bus)
        return;
    if (room.subscribed) {
        if (then)
            then(room);
        return;
    }
    if (room.subscribing && !then)
        return;
    room.subscribing = true;
    // Captures the id, not the reference, because the room may end before the confirmation comes.
    m_bus->subscribe(room_channel(room.id), [this, id = room.id, then = std::move(then)] {
        auto found = m_rooms.find(id);
        if (found == m_rooms.end())
            return;
        auto& ready = found->second;
        ready.subscribed = true;
        // Emptying the queue as it is taken keeps a second confirmation from sending these events
        // twice.
        for (auto& body : std::exchange(ready.waiting_for_channel, {}))
            publish(ready, 'O', body);
        if (then)
            then(ready);
    });
}

void Hub::publish(Room const& room, char kind, std::string const& body)
{
    if (!m_bus)
        return;
    std::string payload;
    payload.reserve(1 + m_instance.size() + body.size());
    payload += kind;
    payload += m_instance;
    payload += body;
    m_bus->publish(room_channel(room.id), std::move(payload));
}

void Hub::tell_owner_instance(Room& room, json body)
{
    if (!m_bus)
        return;
    auto text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    // Its answers come on the channel: ask only once this instance hears it.
    if (room.subscribed)
        publish(room, 'O', text);
    else {
        room.waiting_for_channel.push_back(std::move(text));
        subscribe_room(room);
    }
}

// Runs where the presenter is connected, for events of viewers on other instances. Such a viewer
// has a record without a peer, and known_remote requires one, so an event can't act on a viewer
// connected here.
void Hub::on_owner_request(Room& room, json const& value)
{
    auto event = string_field(value, "event");
    auto viewer_id = string_field(value, "viewerId");
    if (!event || !viewer_id || viewer_id->empty() || viewer_id->size() > 64)
        return;
    auto found = room.viewers.find(*viewer_id);
    bool known_remote = found != room.viewers.end() && !found->second.peer;
    auto answer = [&](std::string_view reason) {
        publish(room, 'P', json { { "viewerId", *viewer_id }, { "refuse", reason } }.dump());
    };
    if (*event == "join") {
        auto key = string_field(value, "publicKey");
        if (found != room.viewers.end() || !key || !is_base64url(*key, public_key_limit))
            return;
        // Checked again here because only this instance counts the viewers of all instances.
        if (room.locked)
            return answer("locked");
        if (room.viewers.size() >= room.max_viewers)
            return answer("full");
        room.viewers.emplace(*viewer_id, Viewer { .joined = true });
        room.owner->send_text(message("request", { { "viewerId", *viewer_id }, { "publicKey", *key } }));
    } else if (*event == "left" && known_remote) {
        remove_viewer(room, *viewer_id, true);
    } else if (*event == "comment" && known_remote && found->second.admitted) {
        auto text = string_field(value, "text");
        if (text)
            relay_comment(room, *text, string_field(value, "author").value_or(""), bool_field(value, "danmaku").value_or(true), false);
    } else if (*event == "resync" && known_remote && found->second.admitted) {
        room.owner->send_text(message("refresh"));
    }
}

void Hub::on_bus_message(std::string const& channel, std::string const& payload)
{
    if (channel == "quillmark:rooms") {
        // The form is "+r1", a newline, then the record: the newline is at 3, so the id is the 2
        // characters from 1 and the record starts at 4.
        if (payload.starts_with('+')) {
            auto line = payload.find('\n');
            if (line != std::string::npos)
                on_room_record(payload.substr(1, line - 1), payload.substr(line + 1));
        } else if (payload.starts_with('-')) {
            auto found = m_rooms.find(payload.substr(1));
            // The instance with the presenter keeps its room when the record is removed.
            if (found != m_rooms.end() && !found->second.owner)
                end_room(found->first, "ended", true);
        }
        return;
    }
    constexpr std::string_view prefix = "quillmark:room:";
    if (!channel.starts_with(prefix) || payload.size() < 1 + instance_id_length)
        return;
    // An instance's own messages can come back to it; its viewers have had this one already.
    if (std::string_view(payload).substr(1, instance_id_length) == m_instance)
        return;
    auto found = m_rooms.find(channel.substr(prefix.size()));
    if (found == m_rooms.end())
        return;
    auto& room = found->second;
    char kind = payload[0];
    auto body = payload.substr(1 + instance_id_length);
    if (kind == 'O') {
        // Other instances on the channel may hear 'O' too, but only the one with the ready
        // presenter acts on it.
        if (room.owner && room.owner_ready)
            on_owner_request(room, support::parse_json_or_discarded(body));
        return;
    }
    // The rest come from the presenter's instance, which this one is not.
    if (room.owner)
        return;
    if (kind == 'C' && body.size() > chunk_header_bytes) {
        unsigned index = static_cast<unsigned char>(body[4]) << 8 | static_cast<unsigned char>(body[5]);
        fan_out(room, std::make_shared<std::string const>(std::move(body)), index);
    } else if (kind == 'V') {
        auto value = support::parse_json_or_discarded(body);
        if (string_field(value, "type") == "state") {
            // Kept so on_open can refuse new viewers here without asking the presenter's instance.
            room.locked = bool_field(value, "locked").value_or(false);
            room.owner_elsewhere = true;
        }
        send_to_admitted(room, body);
    } else if (kind == 'P') {
        auto value = support::parse_json_or_discarded(body);
        auto viewer_id = string_field(value, "viewerId");
        auto viewer = viewer_id ? room.viewers.find(*viewer_id) : room.viewers.end();
        // 'P' goes to the whole channel; an instance that doesn't hold this viewer as joined and
        // waiting ignores it.
        if (viewer == room.viewers.end() || !viewer->second.peer || !viewer->second.joined || viewer->second.admitted)
            return;
        if (auto key_box = string_field(value, "keyBox")) {
            viewer->second.admitted = true;
            ++room.admitted_count;
            viewer->second.peer->send_text(message("admitted", { { "keyBox", *key_box } }));
        } else if (auto reason = string_field(value, "refuse")) {
            auto peer = viewer->second.peer;
            remove_viewer(room, *viewer_id, false);
            // Only "locked" and "full" are passed on as they are and invite a later try; any other
            // reason becomes "rejected".
            refuse(*peer, *reason == "locked" || *reason == "full" ? *reason : "rejected",
                *reason == "locked" || *reason == "full" ? close_try_later : close_policy);
        }
    } else if (kind == 'E') {
        // A reason other than these two is reported as "ended"; true stops the end from being
        // published again.
        end_room(room.id, body == "expired" || body == "shutdown" ? body : "ended", true);
    }
}

} // namespace quillmark::relay
