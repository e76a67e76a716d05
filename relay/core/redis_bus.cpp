/*
 * Keeps the room table and the message channels in Redis. connect() opens two links, each a
 * hiredis context whose socket is watched by the Asio loop, then reads the room hash on one and
 * subscribes to the rooms channel on the other; the caller hears back when both have answered, or
 * at the first failure. From then on publishes and room changes leave on the command link, while
 * subscribed messages come in on the other and go to the message handler. No state here is locked,
 * so calls belong on the loop's thread.
 */
#include "redis_bus.h"

#include <boost/asio/posix/stream_descriptor.hpp>

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <vector>

namespace quillmark::relay {

namespace asio = boost::asio;

namespace {

// The hash and the channel can share a name because Redis keeps keys and channels in separate
// namespaces.
constexpr char rooms_key[] = "quillmark:rooms";
constexpr char rooms_channel[] = "quillmark:rooms";

// Copies by length, so zero bytes inside a value survive. A null reply, an integer, a nil or an
// array gives an empty string.
std::string reply_text(redisReply const* reply)
{
    return reply && (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS || reply->type == REDIS_REPLY_ERROR)
        ? std::string(reply->str, reply->len)
        : std::string();
}

}

// One hiredis connection whose socket waits on the Asio loop. hiredis says through
// its hooks when it wants to read or write; a wait that ends after the context is
// gone does nothing.
struct RedisBus::Link : std::enable_shared_from_this<RedisBus::Link> {
    // Null before open() and again once hiredis is done with it; the waits and command() test it
    // before touching hiredis.
    redisAsyncContext* context { nullptr };
    std::unique_ptr<asio::posix::stream_descriptor> descriptor;
    // What hiredis currently wants, as opposed to the two flags below, which say whether a wait is
    // already in flight.
    bool reading { false };
    bool writing { false };
    bool read_waiting { false };
    bool write_waiting { false };
    // Not owned. close() clears it, because a pending wait can keep the link alive longer than the
    // bus.
    RedisBus* bus { nullptr };
    std::function<void(bool connected)> connected;

    // Keeps at most one read wait in flight. The lambda holds a shared pointer, so the link
    // outlives the wait.
    void wait_read()
    {
        if (read_waiting || !descriptor)
            return;
        read_waiting = true;
        descriptor->async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](boost::system::error_code error) {
            // Cleared before hiredis runs, since its read handling may call add_read() and that
            // must be able to start the next wait.
            self->read_waiting = false;
            if (error || !self->context || !self->reading)
                return;
            redisAsyncHandleRead(self->context);
            // Handling the read can drop the connection, and cleanup() then nulls the context, so
            // both conditions are tested again. If add_read() has already started a wait, this
            // call returns at once.
            if (self->context && self->reading)
                self->wait_read();
        });
    }

    // Mirrors wait_read(). It stops re-arming when hiredis has flushed its output and calls
    // del_write().
    void wait_write()
    {
        if (write_waiting || !descriptor)
            return;
        write_waiting = true;
        descriptor->async_wait(asio::posix::stream_descriptor::wait_write, [self = shared_from_this()](boost::system::error_code error) {
            self->write_waiting = false;
            if (error || !self->context || !self->writing)
                return;
            redisAsyncHandleWrite(self->context);
            if (self->context && self->writing)
                self->wait_write();
        });
    }

    static Link& of(void* data) { return *static_cast<Link*>(data); }

    static void add_read(void* data) { of(data).reading = true, of(data).wait_read(); }
    // Only lowers the flag. A wait already in flight still ends, finds the flag down and does
    // nothing; if add_read() raises it again first, that same wait serves the new request.
    static void del_read(void* data) { of(data).reading = false; }
    static void add_write(void* data) { of(data).writing = true, of(data).wait_write(); }
    static void del_write(void* data) { of(data).writing = false; }
    // Runs while hiredis frees the context. With the pointer nulled, later commands are dropped
    // instead of reaching freed memory.
    static void cleanup(void* data)
    {
        auto& link = of(data);
        link.reading = link.writing = false;
        link.context = nullptr;
        // hiredis closes the socket itself; release() hands it back and ends pending waits.
        if (link.descriptor)
            link.descriptor->release();
    }

    static void on_connect(redisAsyncContext const* context, int status)
    {
        auto& link = of(context->data);
        // Emptied before the call, so the callback runs at most once and the state it captured is
        // released.
        if (link.connected)
            std::exchange(link.connected, nullptr)(status == REDIS_OK);
    }

    static void on_disconnect(redisAsyncContext const* context, int)
    {
        auto& link = of(context->data);
        link.context = nullptr;
        // The flag belongs to the bus, not the link: if both connections drop, the first sets it
        // and the second reports nothing. A deliberate close() also clears the bus pointer, so it
        // is not taken for a loss.
        if (link.bus && !link.bus->m_closed) {
            link.bus->m_closed = true;
            link.bus->m_log.warn("redis_lost");
            if (link.bus->m_handlers.lost)
                link.bus->m_handlers.lost();
        }
    }

    Result<void> open(asio::io_context& io, std::string const& host, std::uint16_t port)
    {
        context = redisAsyncConnect(host.c_str(), port);
        if (context == nullptr)
            return Error::from("cannot allocate a Redis connection");
        // hiredis reports an immediate failure through a non-null context with err set. That
        // context must still be freed, and the message copied first because it lives inside it.
        if (context->err) {
            std::string problem = context->errstr;
            redisAsyncFree(context);
            context = nullptr;
            return Error::from("Redis at " + host + ":" + std::to_string(port) + ": " + problem);
        }
        // Two separate slots: the reply and connection callbacks read data, the event hooks
        // receive ev.data. Both hold a plain pointer, so the link must outlive the context.
        context->data = this;
        context->ev.data = this;
        context->ev.addRead = add_read;
        context->ev.delRead = del_read;
        context->ev.addWrite = add_write;
        context->ev.delWrite = del_write;
        context->ev.cleanup = cleanup;
        // Must exist before a hook asks for a wait, because wait_read() and wait_write() return at
        // once without a descriptor.
        descriptor = std::make_unique<asio::posix::stream_descriptor>(io, context->c.fd);
        redisAsyncSetConnectCallback(context, on_connect);
        redisAsyncSetDisconnectCallback(context, on_disconnect);
        // The non-blocking connect completes when the socket turns writable.
        add_write(this);
        return {};
    }

    // Sends the arguments with explicit lengths, so spaces, newlines and zero bytes need no
    // quoting. hiredis formats them into its own output buffer during the call, so the pointers
    // need not live longer. Without a context the command is dropped silently.
    void command(std::vector<std::string> const& arguments, redisCallbackFn* callback, void* data)
    {
        if (!context)
            return;
        std::vector<char const*> pointers;
        std::vector<std::size_t> lengths;
        for (auto const& argument : arguments) {
            pointers.push_back(argument.data());
            lengths.push_back(argument.size());
        }
        redisAsyncCommandArgv(context, callback, data, static_cast<int>(arguments.size()), pointers.data(), lengths.data());
    }

    void free()
    {
        // The member is nulled first, so a callback that hiredis runs during the free and that
        // calls command() finds no context, and a second free() does nothing.
        if (auto* current = std::exchange(context, nullptr)) {
            current->data = this; // still ours for the callbacks hiredis runs while freeing
            redisAsyncFree(current);
        }
    }
};

namespace {

// A one-shot reply handler, owned by hiredis until it answers (or is freed: no reply).
using ReplyHandler = std::function<void(redisReply const*)>;

// Takes ownership back from hiredis, so the handler is deleted after its single call. The reply is
// null when the context is freed before an answer came, and the handler must cope with that.
void answer_once(redisAsyncContext*, void* reply, void* data)
{
    std::unique_ptr<ReplyHandler> handler(static_cast<ReplyHandler*>(data));
    if (*handler)
        (*handler)(static_cast<redisReply const*>(reply));
}

}

RedisBus::RedisBus(asio::io_context& context, Log log, Handlers handlers)
    : m_context(context)
    , m_log(std::move(log))
    , m_handlers(std::move(handlers))
{
}

RedisBus::~RedisBus()
{
    close();
}

std::shared_ptr<RedisBus> RedisBus::connect(asio::io_context& io, std::string const& host, std::uint16_t port, Log log, Handlers handlers,
    std::function<void(Result<std::map<std::string, std::string>>)> ready)
{
    // The constructor is private, which rules out make_shared.
    auto bus = std::shared_ptr<RedisBus>(new RedisBus(io, std::move(log), std::move(handlers)));
    // Shared by the connect, list and subscribe callbacks, and kept alive by whichever of them are
    // still outstanding.
    struct Start {
        std::function<void(Result<std::map<std::string, std::string>>)> ready;
        int waiting { 2 };
        std::map<std::string, std::string> rooms;
        void fail(std::string const& problem)
        {
            // The first failure takes the callback. A refused connection can fail both links and
            // then the pending commands, yet the caller is told once.
            if (auto done = std::exchange(ready, nullptr))
                done(Error::from(problem));
        }
        void one_done()
        {
            // Counts the room list and the subscribe confirmation, in either order: 2 to 1 on the
            // first, 1 to 0 on the second, which delivers the rooms. After a failure the callback
            // is empty and reaching zero has no effect.
            if (--waiting == 0 && ready)
                std::exchange(ready, nullptr)(std::move(rooms));
        }
    };
    auto start = std::make_shared<Start>(Start { std::move(ready) });
    bus->m_commands = std::make_shared<Link>();
    bus->m_subscriber = std::make_shared<Link>();
    for (auto const& link : { bus->m_commands, bus->m_subscriber }) {
        link->bus = bus.get();
        // Success needs no action here, as the two replies below are what the caller waits for.
        link->connected = [start, host, port](bool ok) {
            if (!ok)
                start->fail("cannot connect to Redis at " + host + ":" + std::to_string(port));
        };
        if (auto opened = link->open(io, host, port); opened.is_error()) {
            // This calls ready before connect() has returned, so the caller must not rely on
            // having the bus by then.
            start->fail(opened.error().message);
            return bus;
        }
    }
    // Rooms made before this instance started; later ones arrive on the rooms channel.
    bus->m_commands->command({ "HGETALL", rooms_key }, answer_once, new ReplyHandler([start](redisReply const* reply) {
        if (!reply || reply->type != REDIS_REPLY_ARRAY)
            return start->fail("Redis did not list the rooms: " + reply_text(reply));
        // HGETALL answers with a flat array of field, value, field, value. Four elements give
        // pairs at i = 0 and i = 2, and the i + 1 bound keeps the second index inside the array.
        for (std::size_t i = 0; i + 1 < reply->elements; i += 2)
            start->rooms.emplace(reply_text(reply->element[i]), reply_text(reply->element[i + 1]));
        start->one_done();
    }));
    bus->subscribe(rooms_channel, [start] { start->one_done(); });
    return bus;
}

// Fire and forget: with no callback, the reply and any error in it are ignored.
void RedisBus::publish(std::string const& channel, std::string payload)
{
    m_commands->command({ "PUBLISH", channel, payload }, nullptr, nullptr);
}

void RedisBus::subscribe(std::string const& channel, std::function<void()> confirmed)
{
    // Stored before the command is sent. Subscribing again to a channel that is still unconfirmed
    // replaces the earlier callback, which then does not run.
    m_pending_subscriptions[channel] = std::move(confirmed);
    // Every subscribe reply and every message on the channel come back through here.
    m_subscriber->command({ "SUBSCRIBE", channel }, [](redisAsyncContext* context, void* raw, void*) {
        auto const* reply = static_cast<redisReply const*>(raw);
        auto& link = Link::of(context->data);
        // The reply is null when the connection is being torn down, and the bus is null after
        // close(). Subscription replies carry kind, channel and a third element, which is the
        // payload for a message.
        if (!reply || !link.bus || reply->type != REDIS_REPLY_ARRAY || reply->elements < 3)
            return;
        auto& bus = *link.bus;
        auto kind = reply_text(reply->element[0]);
        auto channel = reply_text(reply->element[1]);
        if (kind == "message") {
            if (bus.m_handlers.message)
                bus.m_handlers.message(channel, reply_text(reply->element[2]));
        } else if (kind == "subscribe") {
            auto pending = bus.m_pending_subscriptions.find(channel);
            if (pending != bus.m_pending_subscriptions.end()) {
                // Moved out and erased before the call, so the callback may itself subscribe or
                // unsubscribe without disturbing this iterator.
                auto confirmed = std::move(pending->second);
                bus.m_pending_subscriptions.erase(pending);
                if (confirmed)
                    confirmed();
            }
        }
    }, nullptr);
}

void RedisBus::unsubscribe(std::string const& channel)
{
    // A confirmation that arrives after this finds no entry, so the caller's callback does not run
    // for a channel it has given up.
    m_pending_subscriptions.erase(channel);
    m_subscriber->command({ "UNSUBSCRIBE", channel }, nullptr, nullptr);
}

// The hash is written before the announcement, and Redis runs one connection's commands in order,
// so whoever hears of the room can already find it in the hash. The message is a plus sign, the
// id, a newline and the record; this instance subscribes to the same channel and receives it too.
void RedisBus::store_room(std::string const& room_id, std::string record)
{
    m_commands->command({ "HSET", rooms_key, room_id, record }, nullptr, nullptr);
    m_commands->command({ "PUBLISH", rooms_channel, "+" + room_id + "\n" + record }, nullptr, nullptr);
}

// Same order as store_room(): the entry is gone before the others hear of it. The message is a
// minus sign and the id, with no record.
void RedisBus::forget_room(std::string const& room_id)
{
    m_commands->command({ "HDEL", rooms_key, room_id }, nullptr, nullptr);
    m_commands->command({ "PUBLISH", rooms_channel, "-" + room_id }, nullptr, nullptr);
}

void RedisBus::close()
{
    // The flag alone is not enough to return, because on_disconnect() also sets it when one link
    // is lost and the other may still need freeing. Repeated calls are harmless, since free() does
    // nothing the second time.
    if (m_closed && !m_commands)
        return;
    m_closed = true;
    for (auto* link : { &m_commands, &m_subscriber }) {
        if (*link) {
            (*link)->bus = nullptr;
            (*link)->free();
        }
    }
}

} // namespace quillmark::relay
