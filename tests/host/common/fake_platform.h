/*
 * Lets host code run without a desktop. FakePlatform bundles the doubles and the executor into one
 * commands::Platform; the doubles record what they were asked in public fields, which tests fill
 * beforehand or read afterwards. Background jobs hand results back through post_ui, and nothing
 * posted there runs until the test thread calls run_ui_until or FakePlatform::dispatch. The two
 * folder helpers give a test its own directory and a temporary APPDATA.
 */
#pragma once

// Test doubles for the desktop seams (windows, dialogs, displays, opener) and a real
// executor: background work runs on real threads, "UI" work on the thread that calls
// run_ui_until().

#include "commands/command_registry.h"
#include "commands/platform.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace quillmark::testing {

using commands::Json;

struct EmittedEvent {
    std::string label;
    std::string event;
    Json payload;
};

// Calls may come from background threads, so each method takes the mutex. The public fields are
// not guarded when a test touches them directly: set them before work starts, and use
// events_snapshot while it may still be running.
class FakeWindows final : public commands::Windows {
public:
    bool exists(std::string const& label) const override
    {
        std::lock_guard lock(m_mutex);
        return m_open.contains(label);
    }
    Result<void> create(commands::WindowSpec const& spec) override
    {
        std::lock_guard lock(m_mutex);
        // A failed creation leaves no trace: the label is not open and the spec is not recorded.
        if (fail_create)
            return Error::from("window creation failed");
        m_open.insert(spec.label);
        created.push_back(spec);
        return {};
    }
    void present(std::string const& label) override
    {
        std::lock_guard lock(m_mutex);
        presented.push_back(label);
    }
    // Recorded even when the label was not open. Fullscreen and display entries stay as they were.
    void close(std::string const& label) override
    {
        std::lock_guard lock(m_mutex);
        m_open.erase(label);
        closed.push_back(label);
    }
    // Always holds a value, never the empty optional. With focused left empty, no named window has
    // the focus.
    std::optional<bool> has_focus(std::string const& label) const override
    {
        std::lock_guard lock(m_mutex);
        return focused == label;
    }
    std::optional<bool> is_fullscreen(std::string const& label) const override
    {
        std::lock_guard lock(m_mutex);
        return fullscreen.contains(label);
    }
    void set_fullscreen(std::string const& label, bool on) override
    {
        std::lock_guard lock(m_mutex);
        if (on)
            fullscreen.insert(label);
        else
            fullscreen.erase(label);
    }
    // Counts as fullscreen for is_fullscreen as well; a second call for the same label replaces
    // the display index.
    void fullscreen_on_display(std::string const& label, int display_index) override
    {
        std::lock_guard lock(m_mutex);
        fullscreen.insert(label);
        placed_on_display[label] = display_index;
    }
    void emit(std::string const& label, std::string const& event, Json const& payload) override
    {
        std::lock_guard lock(m_mutex);
        // Events to windows that are not open vanish, so a test has to open or create the window
        // first.
        if (!m_open.contains(label))
            return;
        events.push_back({ label, event, payload });
    }

    // Marks a window as already there, without an entry in created.
    void open(std::string const& label)
    {
        std::lock_guard lock(m_mutex);
        m_open.insert(label);
    }
    // Returns a copy made under the lock, so the caller can walk it while further events arrive.
    std::vector<EmittedEvent> events_snapshot() const
    {
        std::lock_guard lock(m_mutex);
        return events;
    }

    bool fail_create { false };
    std::string focused;
    std::vector<commands::WindowSpec> created;
    std::vector<std::string> presented;
    std::vector<std::string> closed;
    std::set<std::string> fullscreen;
    std::map<std::string, int> placed_on_display;
    std::vector<EmittedEvent> events;

private:
    // Mutable so that the const queries can lock it too.
    mutable std::mutex m_mutex;
    std::set<std::string> m_open;
};

// Scripted answers, consumed in order; an empty optional is a cancel.
class ScriptedDialogs final : public commands::Dialogs {
public:
    // The request is recorded first, then the callback runs before this method returns, on the
    // caller's thread.
    void open_file(std::vector<commands::FileFilter> const& filters, Callback callback) override
    {
        record("open", "", filters);
        callback(next());
    }
    void save_file(std::string const& suggested_name, std::vector<commands::FileFilter> const& filters, Callback callback) override
    {
        record("save", suggested_name, filters);
        callback(next());
    }
    void pick_folder(Callback callback) override
    {
        record("folder", "", {});
        callback(next());
    }

    struct Shown {
        std::string kind;
        std::string suggested_name;
        std::vector<commands::FileFilter> filters;
    };
    std::deque<std::optional<std::string>> answers;
    std::vector<Shown> shown;

private:
    void record(char const* kind, std::string const& name, std::vector<commands::FileFilter> const& filters)
    {
        shown.push_back({ kind, name, filters });
    }
    // Running out of answers looks the same as a cancel, so a test that scripts nothing gets
    // cancelled dialogs.
    std::optional<std::string> next()
    {
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class FakeDisplays final : public commands::Displays {
public:
    std::vector<commands::Display> list() const override { return displays; }
    std::vector<commands::Display> displays;
};

// Notes what would have been opened and reports success each time; nothing is launched.
class RecordingOpener final : public commands::Opener {
public:
    Result<void> open_url(std::string const& url) override
    {
        urls.push_back(url);
        return {};
    }
    Result<void> reveal_file(std::string const& path) override
    {
        revealed.push_back(path);
        return {};
    }
    std::vector<std::string> urls;
    std::vector<std::string> revealed;
};

class TestExecutor final : public commands::Executor {
public:
    // Destroying a thread that was not joined would end the program. The lock is not taken,
    // because a job still running may need it for post_ui. Such a job must not start further
    // background work, since the loop is walking m_threads. UI work still queued is dropped unrun.
    ~TestExecutor() override
    {
        for (auto& thread : m_threads)
            thread.join();
    }
    void post_ui(std::function<void()> work) override
    {
        std::lock_guard lock(m_mutex);
        m_ui.push_back(std::move(work));
        m_wake.notify_all();
    }
    // Each job gets its own thread, so jobs may overlap and finish in any order.
    void post_background(std::function<void()> work) override
    {
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back(std::move(work));
    }
    // Runs posted UI work on the calling thread until `done` holds or the time is up.
    template<typename Predicate>
    bool run_ui_until(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        // One deadline covers the whole call, but it is enforced only while the queue is empty;
        // work already posted still runs after it.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_mutex);
                // Only posted work ends the wait early. A predicate that another thread makes true
                // therefore needs a post_ui after the change to be noticed in time.
                if (!m_wake.wait_until(lock, deadline, [&] { return !m_ui.empty(); }))
                    return done();
                // The work is taken out and the lock released before it runs, because it may call
                // post_ui itself and the mutex is not recursive.
                work = std::move(m_ui.front());
                m_ui.pop_front();
            }
            work();
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_ui;
    std::vector<std::thread> m_threads;
};

// The executor is declared after the doubles, so it is destroyed before them and joins its threads
// while the windows and dialogs those may use still exist. The platform is built from the members
// above it and has to follow them.
struct FakePlatform {
    FakeWindows windows;
    ScriptedDialogs dialogs;
    FakeDisplays displays;
    RecordingOpener opener;
    TestExecutor executor;
    commands::Platform platform { windows, dialogs, displays, opener, executor };

    // Dispatches as the shell does and serves posted UI work until the reply is in.
    commands::CommandResult dispatch(commands::CommandRegistry const& registry, std::string const& name, commands::Json args,
        std::string const& caller = "main")
    {
        // Shared with the callback, so a reply that comes after the time limit still has a valid
        // place to go.
        auto answer = std::make_shared<std::optional<commands::CommandResult>>();
        auto ui_thread = std::this_thread::get_id();
        registry.dispatch(name, caller, std::move(args), [this, answer, ui_thread](commands::CommandResult result) {
            // A reply on the calling thread is stored directly; one from a worker goes through the
            // UI queue. Only this thread then writes the answer, and the posted job also wakes the
            // wait below.
            if (std::this_thread::get_id() == ui_thread) {
                *answer = std::move(result);
                return;
            }
            // std::function requires a copyable callable, so the result is held by a shared
            // pointer and moved out when the job runs.
            auto shared = std::make_shared<commands::CommandResult>(std::move(result));
            executor.post_ui([answer, shared] { *answer = std::move(*shared); });
        });
        // Generous: 25 MiB reads on a loaded machine take seconds.
        executor.run_ui_until([&] { return answer->has_value(); }, std::chrono::seconds(120));
        if (!answer->has_value())
            return Error::from("no reply");
        return std::move(**answer);
    }
};

// A fresh temporary folder, removed at the end of the test; also points APPDATA at it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        auto base = std::filesystem::temp_directory_path() / "quillmark-test-XXXXXX";
        std::string pattern = base.string();
        // mkdtemp replaces the trailing X characters in place, hence the writable string.
        char* made = ::mkdtemp(pattern.data());
        m_path = made ? std::filesystem::path(made) : base;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        // A test may have taken rights away from the folder; without them its contents could not
        // be removed. Errors are ignored here because a destructor must not throw.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The environment belongs to the whole process, so code that reads APPDATA has to start after this
// object is built and finish before it goes.
class ScopedAppData {
public:
    explicit ScopedAppData(std::filesystem::path const& folder)
    {
        // The old value is copied at once, because the pointer from getenv may not survive the
        // setenv that follows.
        if (char const* old = std::getenv("APPDATA"))
            m_previous = old;
        ::setenv("APPDATA", folder.c_str(), 1);
    }
    ~ScopedAppData()
    {
        if (m_previous)
            ::setenv("APPDATA", m_previous->c_str(), 1);
        else
            ::unsetenv("APPDATA");
    }

private:
    // Empty means the variable was not set, which differs from being set to an empty string; the
    // destructor then unsets it.
    std::optional<std::string> m_previous;
};

} // namespace quillmark::testing
