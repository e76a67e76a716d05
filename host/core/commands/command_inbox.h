#pragma once

#include "platform.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace quillmark::commands {

// The messages one window sends, parsed and delivered on the UI thread in the order
// they arrived. A large message (a whole drawing being saved) is parsed on a worker so
// the UI thread never waits on it; every message behind it waits its turn, so a draft
// write can never overtake the save that clears it. Small messages with nothing queued
// are delivered at once: at start-up the loop is busy drawing, and a posted message
// would wait behind that.
//
// `deliver` receives the parsed message, or a discarded value when the text is not JSON
// or nests too deep. Call `receive` on the UI thread only. Destroying the inbox while a
// parse runs is safe: from then on every message, the one in flight included, is
// delivered as discarded, in order, so every reply the caller holds is still answered.
class CommandInbox {
public:
    using Deliver = std::function<void(Json message)>;

    // Messages at least this long are parsed on a worker.
    static constexpr std::size_t large_message = 256 * 1024;

    explicit CommandInbox(Executor&);
    ~CommandInbox();
    CommandInbox(CommandInbox const&) = delete;
    CommandInbox& operator=(CommandInbox const&) = delete;

    void receive(std::string text, Deliver);

private:
    struct State;
    // Delivers queued messages until one must be parsed on a worker or none is left.
    static void pump(std::shared_ptr<State> const&);

    std::shared_ptr<State> m_state;
};

} // namespace quillmark::commands
