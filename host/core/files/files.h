#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace quillmark::files {

// The host's managed file state, one per process. Each member has its own lock, held
// for one operation only; no code path holds two of them at once.
class Files {
public:
    // Open queue: canonical drawing paths waiting for the editor, duplicates kept.
    void enqueue(std::vector<std::string> const& paths);
    // The whole queue, oldest first, taken and emptied under one hold of the lock.
    std::vector<std::string> take_open_queue();

    // Authorized set: canonical paths the editor may open or save without a dialog.
    void authorize(std::string const& path);
    void authorize(std::vector<std::string> const& paths);
    bool is_authorized(std::string const& path) const;
    // A rename swaps the old entry for the new one.
    void replace_authorized(std::string const& old_path, std::string const& new_path);

    // Serialises every write of a drawing and every change of projects.json.
    [[nodiscard]] std::unique_lock<std::mutex> lock_writes() { return std::unique_lock(m_write_mutex); }

private:
    std::mutex m_queue_mutex;
    std::vector<std::string> m_open_queue;

    mutable std::mutex m_authorized_mutex;
    std::set<std::string> m_authorized;

    std::mutex m_write_mutex;
};

} // namespace quillmark::files
