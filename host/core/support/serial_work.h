#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quillmark::support {

// Work that must not overlap or overtake itself (one file written by several
// commands) run on a shared pool: pieces run one at a time, in the order they were
// posted, each on whichever worker `post` hands it to. Hold it by shared_ptr; the
// queued work keeps it alive.
class SerialWork : public std::enable_shared_from_this<SerialWork> {
public:
    using Poster = std::function<void(std::function<void()>)>;

    static std::shared_ptr<SerialWork> create(Poster post);

    void post(std::function<void()> work);

private:
    explicit SerialWork(Poster post);
    void run_next();

    Poster m_post;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    bool m_running { false };
};

} // namespace quillmark::support
