#pragma once

#include "commands/platform.h"
#include "support/thread_pool.h"

namespace quillmark::shell {

// UI work goes to the GTK main loop; background work to a small pool.
class MainLoopExecutor final : public commands::Executor {
public:
    MainLoopExecutor();
    void post_ui(std::function<void()> work) override;
    void post_background(std::function<void()> work) override;

private:
    support::ThreadPool m_pool;
};

} // namespace quillmark::shell
