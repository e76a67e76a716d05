/*
 * Workers loop in run(), taking pieces in posting order; the destructor stops them and joins.
 */
#include "thread_pool.h"

namespace quillmark::support {

ThreadPool::ThreadPool(unsigned thread_count)
{
    for (unsigned i = 0; i < thread_count; ++i)
        m_threads.emplace_back([this] { run(); });
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void ThreadPool::post(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void ThreadPool::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // An empty queue here means stopping, so a stopping worker still drains what is left
            // before it exits.
            if (m_queue.empty())
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Run without the lock, so other workers can take pieces meanwhile and the work can post
        // more.
        work();
    }
}

} // namespace quillmark::support
