/*
 * Keeps last-seen times and purges stale entries on each touch and count, so the map needs no
 * timer.
 */
#include "viewer_table.h"

namespace quillmark::present {

void ViewerTable::drop_idle(Clock::time_point now)
{
    std::erase_if(m_last_seen, [now](auto const& entry) { return now - entry.second > idle_limit; });
}

bool ViewerTable::touch(std::string const& id, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // Purged before the lookup, so a viewer back after 13 seconds is inserted as new.
    drop_idle(now);
    auto [it, inserted] = m_last_seen.try_emplace(id, now);
    if (!inserted)
        it->second = now;
    return !inserted;
}

std::size_t ViewerTable::count(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    drop_idle(now);
    return m_last_seen.size();
}

} // namespace quillmark::present
