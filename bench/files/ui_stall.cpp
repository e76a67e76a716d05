// `files_bench --ui`: how long the UI thread's GLib main loop stops while the editor
// saves. The file commands run behind the real registry on the application's own
// main-loop executor; each command arrives as the window shell receives it (through the
// shell's inbox, the answer serialised on the loop), so the figure includes the
// channel's share of the UI thread apart from WebKit's own conversion. A 1 ms timeout
// measures the longest gap between its runs. Beside it: a bare loop with the same
// timers whose commands do nothing, and the same saves with all their work on workers
// (what the process's memory and disk traffic alone costs the loop on this machine).
// Target: no stall over 16 ms.

#include "ui_stall.h"

#include "drawing_text.h"

#include "commands/command_inbox.h"
#include "commands/command_registry.h"
#include "support/json_parse.h"
#include "files/drawing_store.h"
#include "files/file_commands.h"
#include "files/files.h"
#include "shell/main_loop_executor.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace quillmark::bench {

namespace {

namespace fs = std::filesystem;
using commands::Json;
using Clock = std::chrono::steady_clock;

struct NoWindows final : commands::Windows {
    bool exists(std::string const&) const override { return true; }
    Result<void> create(commands::WindowSpec const&) override { return {}; }
    void present(std::string const&) override { }
    void close(std::string const&) override { }
    std::optional<bool> has_focus(std::string const&) const override { return std::nullopt; }
    std::optional<bool> is_fullscreen(std::string const&) const override { return std::nullopt; }
    void set_fullscreen(std::string const&, bool) override { }
    void fullscreen_on_display(std::string const&, int) override { }
    void emit(std::string const&, std::string const&, Json const&) override { }
};

struct NoDialogs final : commands::Dialogs {
    void open_file(std::vector<commands::FileFilter> const&, Callback done) override { done(std::nullopt); }
    void save_file(std::string const&, std::vector<commands::FileFilter> const&, Callback done) override { done(std::nullopt); }
    void pick_folder(Callback done) override { done(std::nullopt); }
};

struct NoDisplays final : commands::Displays {
    std::vector<commands::Display> list() const override { return {}; }
};

struct NoOpener final : commands::Opener {
    Result<void> open_url(std::string const&) override { return {}; }
    Result<void> reveal_file(std::string const&) override { return {}; }
};

// The longest gap between runs of a 1 ms timeout on the loop.
class StallMeter {
public:
    StallMeter()
    {
        m_source = g_timeout_add_full(G_PRIORITY_HIGH, 1, &StallMeter::tick, this, nullptr);
    }
    ~StallMeter() { g_source_remove(m_source); }
    void reset()
    {
        m_last = Clock::now();
        m_longest = 0;
    }
    double longest_ms() const { return m_longest; }

private:
    static gboolean tick(gpointer data)
    {
        auto* self = static_cast<StallMeter*>(data);
        auto now = Clock::now();
        self->m_longest = std::max(self->m_longest, std::chrono::duration<double, std::milli>(now - self->m_last).count());
        self->m_last = now;
        return G_SOURCE_CONTINUE;
    }
    guint m_source { 0 };
    Clock::time_point m_last { Clock::now() };
    double m_longest { 0 };
};

// The window shell's part of one command on the UI thread: the same inbox (large messages
// parsed on a worker, in order), dispatch, the answer serialised.
class Channel {
public:
    Channel(commands::CommandRegistry const& registry, commands::Executor& executor)
        : m_registry(registry)
        , m_executor(executor)
        , m_inbox(executor)
    {
    }

    void send(std::string message_text, std::function<void(Json const& answer)> done)
    {
        m_inbox.receive(std::move(message_text), [this, done](Json message) { dispatch(std::move(message), done); });
    }

    // The same command handled on the calling worker thread, for the off-the-loop floor.
    void dispatch_here(std::string message_text, std::function<void(Json const& answer)> done)
    {
        dispatch(support::parse_json_or_discarded<Json>(message_text), std::move(done));
    }

private:
    void dispatch(Json message, std::function<void(Json const& answer)> done)
    {
        auto name = message["cmd"].get<std::string>();
        auto ui_thread = std::this_thread::get_id();
        m_registry.dispatch(name, "main", std::move(message["args"]), [this, done, ui_thread, name](commands::CommandResult result) {
            auto answer = [done, name](commands::CommandResult const& result) {
                if (result.is_error())
                    std::fprintf(stderr, "%s: %s\n", name.c_str(), result.error().message.c_str());
                // The shell hands the page the answer as JSON text.
                [[maybe_unused]] auto text = result.is_error() ? std::string() : result.value().dump();
                done(result.is_error() ? Json() : result.value());
            };
            if (std::this_thread::get_id() == ui_thread)
                return answer(result);
            auto shared = std::make_shared<commands::CommandResult>(std::move(result));
            m_executor.post_ui([answer, shared] { answer(*shared); });
        });
    }

    commands::CommandRegistry const& m_registry;
    commands::Executor& m_executor;
    commands::CommandInbox m_inbox;
};

struct Rig {
    GMainLoop* loop { g_main_loop_new(nullptr, FALSE) };
    shell::MainLoopExecutor executor;
    NoWindows windows;
    NoDialogs dialogs;
    NoDisplays displays;
    NoOpener opener;
    commands::Platform platform { windows, dialogs, displays, opener, executor };
    files::Files files;
    commands::CommandRegistry registry;
    Channel channel { registry, executor };
    StallMeter meter;

    Rig() { files::register_file_commands(registry, files, platform, [](std::string const& name) { return name; }); }
    ~Rig() { g_main_loop_unref(loop); }

    void run_until_quit() { g_main_loop_run(loop); }
    void quit() { g_main_loop_quit(loop); }
};

// Through the channel as the shell runs it; a bare loop whose commands do nothing; and
// the same saves parsed and dispatched on a worker, the loop only ticking: what the
// disk, the parsing and the memory traffic cost the process without the channel.
enum class Run { Channel, BareLoop, OffTheLoop };

// One save as the editor makes it: the recovery draft, the file with its stamp, the draft
// cleared. Each message is put together off the loop, as the page does in its own
// process, and then handed over as the run says.
struct SaveSequence {
    Rig& rig;
    fs::path path;
    std::string stamp;
    std::string text;
    Run mode;

    void arrive(std::function<std::string()> build, std::function<void(Json const&)> done)
    {
        rig.executor.post_background([this, build = std::move(build), done = std::move(done)] {
            auto message = std::make_shared<std::string>(mode == Run::BareLoop ? R"({"cmd":"document_open_queue","args":{}})" : build());
            if (mode == Run::OffTheLoop)
                return rig.channel.dispatch_here(std::move(*message), done);
            rig.executor.post_ui([this, message, done] { rig.channel.send(std::move(*message), done); });
        });
    }

    void run(std::function<void()> finished)
    {
        arrive([this] {
            auto draft = Json { { "name", "big.quillmark" }, { "text", text } }.dump();
            return Json { { "cmd", "recovery" }, { "args", { { "text", draft } } } }.dump();
        }, [this, finished](Json const&) {
            arrive([this] {
                return Json { { "cmd", "save_file" }, { "args", { { "path", path.string() }, { "stamp", stamp }, { "text", text }, { "name", "big" } } } }.dump();
            }, [this, finished](Json const& saved) {
                if (mode != Run::BareLoop)
                    stamp = saved.at("stamp").get<std::string>();
                arrive([] { return std::string(R"({"cmd":"recovery","args":{"text":""}})"); }, [finished](Json const&) { finished(); });
            });
        });
    }
};

struct Figures {
    double save_stall { 0 };
    double autosave_stall { 0 };
    int autosaves { 0 };
};

Figures measure(fs::path const& folder, Run mode)
{
    Rig rig;
    Figures figures;

    // 1. Three saves of a 25 MiB drawing, one after another.
    auto big = folder / "big.quillmark";
    auto big_text = drawing_text(26'214'400);
    std::ofstream(big, std::ios::binary) << big_text;
    auto opened = files::open_chosen_drawing(rig.files, big); // authorises the path as the open dialog would
    if (opened.is_error())
        std::exit((std::fprintf(stderr, "%s\n", opened.error().message.c_str()), 1));
    SaveSequence save { rig, big, opened->stamp, big_text, mode };
    int left = 3;
    std::function<void()> next = [&] {
        if (left-- == 0)
            return rig.quit();
        save.text[100] = save.text[100] == 'a' ? 'b' : 'a';
        save.run(next);
    };
    g_idle_add_once([](gpointer data) { (*static_cast<std::function<void()>*>(data))(); }, &next);
    rig.meter.reset();
    rig.run_until_quit();
    figures.save_stall = rig.meter.longest_ms();

    // 2. Autosave every 400 ms of a 2 MiB drawing during a 10-second drag; a save still
    //    running when the next is due makes that one wait, as the editor's queue does.
    auto small = folder / "drag.quillmark";
    auto small_text = drawing_text(2 * 1024 * 1024);
    std::ofstream(small, std::ios::binary) << small_text;
    auto small_opened = files::open_chosen_drawing(rig.files, small);
    SaveSequence autosave { rig, small, small_opened->stamp, small_text, mode };
    bool saving = false;
    auto started = Clock::now();
    struct Tick {
        std::function<void()> work;
    } tick { [&] {
        if (Clock::now() - started > std::chrono::seconds(10)) {
            if (!saving)
                rig.quit();
            return;
        }
        if (saving)
            return;
        saving = true;
        autosave.text[100] = autosave.text[100] == 'a' ? 'b' : 'a';
        ++figures.autosaves;
        autosave.run([&] { saving = false; });
    } };
    auto source = g_timeout_add(400, [](gpointer data) -> gboolean {
        static_cast<Tick*>(data)->work();
        return G_SOURCE_CONTINUE;
    }, &tick);
    rig.meter.reset();
    rig.run_until_quit();
    g_source_remove(source);
    figures.autosave_stall = rig.meter.longest_ms();
    return figures;
}

}

int run_ui_stall_bench()
{
    auto base = fs::temp_directory_path() / ("quillmark-ui-bench-" + std::to_string(::getpid()));
    fs::create_directories(base / "appdata");
    ::setenv("APPDATA", (base / "appdata").c_str(), 1);

    auto ours = measure(base, Run::Channel);
    auto floor = measure(base, Run::BareLoop);
    auto off = measure(base, Run::OffTheLoop);

    auto row = [](char const* what, double value, double bare, double off_loop) {
        std::printf("%-52s %8.1f ms   bare loop %6.1f ms   all work off the loop %6.1f ms   %s\n", what, value, bare, off_loop,
            value <= 16.0 ? "ok" : "OVER 16 ms");
    };
    std::printf("longest GLib main-loop stall (gap between 1 ms ticks)\n");
    row("saving a 25 MiB drawing (draft, save, clear) ×3", ours.save_stall, floor.save_stall, off.save_stall);
    char autosave_label[96];
    std::snprintf(autosave_label, sizeof autosave_label, "autosave every 400 ms, 10 s drag, 2 MiB (%d saves)", ours.autosaves);
    row(autosave_label, ours.autosave_stall, floor.autosave_stall, off.autosave_stall);

    fs::remove_all(base);
    return 0;
}

} // namespace quillmark::bench
