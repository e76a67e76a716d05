/*
 * Matches replies to waiting calls through one-shot promises kept in a map under one mutex. An
 * entry leaves the map by delivery, removal or closing, whichever takes the lock first.
 */
#include "pending_calls.h"

#include "support/crypto.h"

namespace quillmark::mcp {

std::optional<std::pair<std::string, std::future<PageReply>>> PendingCalls::open()
{
    std::string id = support::uuid_v4();
    std::promise<PageReply> channel;
    auto receiver = channel.get_future();
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return std::nullopt;
    m_waiting.emplace(id, std::move(channel));
    return std::pair { std::move(id), std::move(receiver) };
}

void PendingCalls::deliver(std::string const& id, PageReply reply)
{
    std::lock_guard lock(m_mutex);
    auto found = m_waiting.find(id);
    if (found == m_waiting.end())
        return;
    // Erasing right after, under the same lock, keeps a second reply from setting the promise
    // twice.
    found->second.set_value(std::move(reply));
    m_waiting.erase(found);
}

void PendingCalls::remove(std::string const& id)
{
    std::lock_guard lock(m_mutex);
    m_waiting.erase(id);
}

void PendingCalls::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    // Destroying the promises is what wakes the waiters.
    m_waiting.clear();
}

} // namespace quillmark::mcp
