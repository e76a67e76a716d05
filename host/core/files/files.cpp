/*
 * Holds the paths waiting to be opened and the paths cleared for use, shared between threads under
 * separate locks. Authorization compares exact strings, so callers must use the same canonical
 * form when adding and when asking.
 */
#include "files.h"

#include <utility>

namespace quillmark::files {

void Files::enqueue(std::vector<std::string> const& paths)
{
    std::lock_guard lock(m_queue_mutex);
    m_open_queue.insert(m_open_queue.end(), paths.begin(), paths.end());
}

std::vector<std::string> Files::take_open_queue()
{
    std::lock_guard lock(m_queue_mutex);
    return std::exchange(m_open_queue, {});
}

void Files::authorize(std::string const& path)
{
    std::lock_guard lock(m_authorized_mutex);
    m_authorized.insert(path);
}

void Files::authorize(std::vector<std::string> const& paths)
{
    std::lock_guard lock(m_authorized_mutex);
    m_authorized.insert(paths.begin(), paths.end());
}

bool Files::is_authorized(std::string const& path) const
{
    std::lock_guard lock(m_authorized_mutex);
    return m_authorized.contains(path);
}

// One hold of the lock covers both steps. The new path is added even if the old one was never
// present.
void Files::replace_authorized(std::string const& old_path, std::string const& new_path)
{
    std::lock_guard lock(m_authorized_mutex);
    m_authorized.erase(old_path);
    m_authorized.insert(new_path);
}

} // namespace quillmark::files
