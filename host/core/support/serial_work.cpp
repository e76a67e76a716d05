/*
 * Runs posted work one piece at a time by keeping at most one run_next() with the poster.
 */
#include "serial_work.h"

namespace quillmark::support {

std::shared_ptr<SerialWork> SerialWork::create(Poster post)
{
    return std::shared_ptr<SerialWork>(new SerialWork(std::move(post)));
}

SerialWork::SerialWork(Poster post)
    : m_post(std::move(post))
{
}

void SerialWork::post(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
        // The active runner will find this piece in the queue.
        if (m_running)
            return;
        m_running = true;
    }
    m_post([self = shared_from_this()] { self->run_next(); });
}

void SerialWork::run_next()
{
    std::function<void()> work;
    {
        std::lock_guard lock(m_mutex);
        work = std::move(m_queue.front());
        m_queue.pop_front();
    }
    // Run unlocked, so the work may itself call post().
    work();
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) {
            m_running = false;
            return;
        }
    }
    // Reposting rather than looping gives the pool's other work a turn between pieces.
    m_post([self = shared_from_this()] { self->run_next(); });
}

} // namespace quillmark::support
