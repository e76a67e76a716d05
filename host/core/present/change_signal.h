#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace quillmark::present {

// A broadcast value for parked scene requests: every publication wakes every waiter.
// Waiters hold no other lock while they wait.
class ChangeSignal {
public:
    struct Value {
        bool active { true };
        std::uint64_t revision { 0 };
        std::uint64_t comment_seq { 0 };
        std::uint64_t version { 0 }; // bumped on every publication
    };
    using Waiter = std::function<void()>;
    using Token = std::uint64_t;

    Value read() const;

    void publish_revision(std::uint64_t revision);
    // Only ever raises the sequence; a lower id publishes nothing.
    void raise_comment_seq(std::uint64_t id);
    void end();

    // Calls `waiter` once, from the publishing thread, at the first publication after
    // `seen_version`. Returns nullopt (and never calls it) when that already happened.
    std::optional<Token> subscribe(std::uint64_t seen_version, Waiter waiter);
    void unsubscribe(Token);
    std::size_t waiter_count() const;

private:
    template<typename Change>
    void publish(Change);

    mutable std::mutex m_mutex;
    Value m_value;
    Token m_next_token { 1 };
    std::map<Token, Waiter> m_waiters;
};

} // namespace quillmark::present
