#pragma once

#include <functional>
#include <map>
#include <string>

namespace quillmark::relay {

// What the hub needs to share rooms with other instances: publish/subscribe on named
// channels (in order, per channel) and a shared table of rooms. Without a broker the
// hub runs alone and has none.
class Bus {
public:
    virtual ~Bus() = default;

    virtual void publish(std::string const& channel, std::string payload) = 0;
    // `confirmed` runs once the subscription is in place: messages published after it
    // reach this instance.
    virtual void subscribe(std::string const& channel, std::function<void()> confirmed) = 0;
    virtual void unsubscribe(std::string const& channel) = 0;
    virtual void store_room(std::string const& room_id, std::string record) = 0;
    virtual void forget_room(std::string const& room_id) = 0;
};

} // namespace quillmark::relay
