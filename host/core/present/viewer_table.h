#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace quillmark::present {

// LAN viewers by their self-chosen id, with the last time each asked for the scene.
// Viewers are never removed explicitly; they age out.
class ViewerTable {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto idle_limit = std::chrono::seconds(12);

    // Records a scene request. Returns whether the viewer was still known (seen within
    // the idle limit); a new or returning viewer must start from the full record.
    bool touch(std::string const& id, Clock::time_point now);
    // Viewers seen within the idle limit; an idle time of exactly the limit still counts.
    std::size_t count(Clock::time_point now);

private:
    void drop_idle(Clock::time_point now);

    std::mutex m_mutex;
    std::map<std::string, Clock::time_point> m_last_seen;
};

} // namespace quillmark::present
