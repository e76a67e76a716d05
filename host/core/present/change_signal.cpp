/*
 * Guards one versioned value with a mutex and wakes subscribers when it changes. A publication
 * that takes effect bumps the version and empties the waiter map, so a waiter runs at most once
 * and has to subscribe again with the version it last read.
 */
#include "change_signal.h"

#include <vector>

namespace quillmark::present {

ChangeSignal::Value ChangeSignal::read() const
{
    std::lock_guard lock(m_mutex);
    return m_value;
}

template<typename Change>
void ChangeSignal::publish(Change change)
{
    std::map<Token, Waiter> woken;
    {
        std::lock_guard lock(m_mutex);
        if (!change(m_value))
            return;
        ++m_value.version;
        woken.swap(m_waiters);
    }
    // Waiters run after the lock is released, so they can call back into this signal without
    // deadlocking.
    for (auto& [token, waiter] : woken)
        waiter();
}

void ChangeSignal::publish_revision(std::uint64_t revision)
{
    publish([revision](Value& value) {
        value.revision = revision;
        return true;
    });
}

void ChangeSignal::raise_comment_seq(std::uint64_t id)
{
    publish([id](Value& value) {
        if (id <= value.comment_seq)
            return false;
        value.comment_seq = id;
        return true;
    });
}

void ChangeSignal::end()
{
    publish([](Value& value) {
        value.active = false;
        return true;
    });
}

std::optional<ChangeSignal::Token> ChangeSignal::subscribe(std::uint64_t seen_version, Waiter waiter)
{
    std::lock_guard lock(m_mutex);
    // Checked under the same lock as the insertion, so a publication since the caller's read()
    // yields nullopt instead of being missed.
    if (m_value.version != seen_version)
        return std::nullopt;
    auto token = m_next_token++;
    m_waiters.emplace(token, std::move(waiter));
    return token;
}

void ChangeSignal::unsubscribe(Token token)
{
    std::lock_guard lock(m_mutex);
    m_waiters.erase(token);
}

std::size_t ChangeSignal::waiter_count() const
{
    std::lock_guard lock(m_mutex);
    return m_waiters.size();
}

} // namespace quillmark::present
