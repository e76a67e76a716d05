#pragma once

#include "bus.h"
#include "log.h"

#include "support/result.h"

#include <boost/asio/io_context.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

struct redisAsyncContext;

namespace quillmark::relay {

// The bus over Redis: two hiredis asynchronous connections (one subscribed, one for
// commands) driven by the relay's own Asio loop through hiredis's event hooks, so
// everything still runs on the one thread. Rooms are kept in the hash
// `quillmark:rooms`; channels are prefixed with `quillmark:`.
class RedisBus final : public Bus {
public:
    struct Handlers {
        std::function<void(std::string const& channel, std::string const& payload)> message;
        // The broker went away: this instance can no longer keep its rooms in step.
        std::function<void()> lost;
    };

    // Connects both links and reads the room table; `ready` gets the stored rooms (id →
    // record) or an error. Call on the loop's thread.
    static std::shared_ptr<RedisBus> connect(boost::asio::io_context&, std::string const& host, std::uint16_t port, Log,
        Handlers, std::function<void(Result<std::map<std::string, std::string>>)> ready);
    ~RedisBus() override;

    void publish(std::string const& channel, std::string payload) override;
    void subscribe(std::string const& channel, std::function<void()> confirmed) override;
    void unsubscribe(std::string const& channel) override;
    void store_room(std::string const& room_id, std::string record) override;
    void forget_room(std::string const& room_id) override;
    void close();

    struct Link;

private:
    RedisBus(boost::asio::io_context&, Log, Handlers);

    boost::asio::io_context& m_context;
    Log m_log;
    Handlers m_handlers;
    std::shared_ptr<Link> m_commands;
    std::shared_ptr<Link> m_subscriber;
    std::map<std::string, std::function<void()>> m_pending_subscriptions;
    bool m_closed { false };
};

} // namespace quillmark::relay
