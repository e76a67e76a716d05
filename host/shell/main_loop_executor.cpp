/*
 * Queues UI closures on GLib's default main context and hands background closures to the thread
 * pool.
 */
#include "main_loop_executor.h"

#include <glib.h>

namespace quillmark::shell {

MainLoopExecutor::MainLoopExecutor()
    : m_pool(4)
{
}

void MainLoopExecutor::post_ui(std::function<void()> work)
{
    // The idle source carries one pointer, so the closure moves to the heap and the destroy notify
    // deletes it.
    auto* heap = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void MainLoopExecutor::post_background(std::function<void()> work)
{
    m_pool.post(std::move(work));
}

} // namespace quillmark::shell
