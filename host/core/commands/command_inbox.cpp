/*
 * Parses incoming texts and delivers them in order, using a queue and at most one worker parse at
 * a time. receive takes the direct path when nothing is ahead, or else queues the message and
 * calls pump. pump stops when a large message goes to the worker, and the finished parse calls it
 * again.
 */
#include "command_inbox.h"

#include "support/json_parse.h"

#include <deque>
#include <utility>

namespace quillmark::commands {

// Held by shared_ptr because a running parse can outlive the inbox; the posted tasks keep the
// state alive.
struct CommandInbox::State {
    struct Pending {
        std::string text;
        Deliver deliver;
    };

    explicit State(Executor& executor)
        : executor(executor)
    {
    }

    Executor& executor;
    std::deque<Pending> queue;
    bool parsing { false };
    bool closed { false };
};

namespace {

Json parse_message(std::string const& text)
{
    return support::parse_json_or_discarded<Json>(text);
}

}

void CommandInbox::pump(std::shared_ptr<State> const& state)
{
    while (!state->parsing && !state->queue.empty()) {
        auto next = std::move(state->queue.front());
        state->queue.pop_front();
        if (state->closed) {
            next.deliver(Json(Json::value_t::discarded));
            continue;
        }
        if (next.text.size() < large_message) {
            next.deliver(parse_message(next.text));
            continue;
        }
        state->parsing = true;
        auto shared = std::make_shared<State::Pending>(std::move(next));
        state->executor.post_background([state, shared] {
            auto message = std::make_shared<Json>(parse_message(shared->text));
            // Frees the large text on the worker, before the parsed message waits for the UI
            // thread.
            shared->text = {};
            state->executor.post_ui([state, shared, message] {
                // Cleared before pump is called, since pump does nothing while it is set.
                state->parsing = false;
                shared->deliver(state->closed ? Json(Json::value_t::discarded) : std::move(*message));
                pump(state);
            });
        });
    }
}

CommandInbox::CommandInbox(Executor& executor)
    : m_state(std::make_shared<State>(executor))
{
}

CommandInbox::~CommandInbox()
{
    // Set first, so that pump discards what it drains. If a parse is running, pump returns at once
    // and the rest drains when that parse reports back.
    m_state->closed = true;
    pump(m_state);
}

void CommandInbox::receive(std::string text, Deliver deliver)
{
    if (!m_state->parsing && m_state->queue.empty() && text.size() < large_message) {
        deliver(parse_message(text));
        return;
    }
    m_state->queue.push_back({ std::move(text), std::move(deliver) });
    pump(m_state);
}

} // namespace quillmark::commands
