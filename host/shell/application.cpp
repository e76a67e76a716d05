/*
 * Runs the windowed program from process start to exit status. run_application settles the drawing
 * environment, then connects the application signals: startup builds the one Application,
 * command-line hands each launch to it, and shutdown lets the host finish. Application joins the
 * windows, dialogs and other desktop services to the Host and passes window events back to it. The
 * environment must be set before GTK opens its display, and Application must be destroyed before
 * the GtkApplication is released.
 */
#include "application.h"

#include "desktop_services.h"
#include "drawing_environment.h"
#include "gtk_dialogs.h"
#include "gtk_windows.h"
#include "main_loop_executor.h"
#include "menu_bar.h"
#include "page_scheme.h"

#include "assembly/host.h"
#include "app/config.h"
#include "app/rendering.h"
#include "app/window_table.h"
#include "support/app_data.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <csignal>
#include <cstdio>
#include <iostream>

namespace quillmark::shell {

namespace {

constexpr int startup_failure_status = 101;

// Unset, empty and "0" count as off; other text counts as on, even "false".
bool flag_set(char const* name)
{
    char const* value = g_getenv(name);
    return value && *value && std::string_view(value) != "0";
}

bool automation_requested()
{
    return flag_set("QUILLMARK_AUTOMATION");
}

bool software_rendering()
{
    // An unset variable is passed on as nullopt, which keeps it distinct from one set to an empty
    // string.
    char const* value = g_getenv("QUILLMARK_RENDERING");
    auto choice = app::rendering_for(value ? std::optional<std::string>(value) : std::nullopt, automation_requested(), app::has_gpu_render_node());
    return choice == app::Rendering::Software;
}

void set_product_version(WebKitApplicationInfo* info)
{
    unsigned major = 0, minor = 0, micro = 0;
    // Parts that do not parse stay 0, so "1.2" would give 1, 2, 0.
    std::sscanf(app::product_version, "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
}

// The whole argument list, program path first, as the open queue expects it.
std::vector<std::string> command_line_arguments(GApplicationCommandLine* command_line)
{
    int argc = 0;
    char** argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    // The array and its strings belong to this function; the vector holds its own copies by now.
    g_strfreev(argv);
    return arguments;
}

// Owns everything that lives from start to exit, in the order it must be built.
class Application final : public WindowEvents {
public:
    Application(GtkApplication* gtk, bool automation, bool software)
        : m_gtk(gtk)
        , m_windows(gtk, m_executor, WindowOptions { automation, software })
        , m_dialogs(make_dialogs([this] { return m_windows.window("main"); }))
        , m_displays(make_displays())
        , m_opener(make_opener())
        , m_platform { m_windows, *m_dialogs, *m_displays, *m_opener, m_executor }
        , m_host(Host::create(m_platform))
        , m_automation(automation)
    {
        // Needs the finished host for its registry, so it cannot move into the initialiser list
        // ahead of m_host.
        m_windows.connect(m_host->registry(), *this);
        m_host->set_viewer_assets([](std::string_view name) -> std::shared_ptr<std::string const> {
            // Names are looked up below "viewer/", and an unknown one yields a null pointer.
            auto asset = find_page_asset("viewer/" + std::string(name));
            return asset ? std::make_shared<std::string const>(std::move(asset->bytes)) : nullptr;
        });
    }

    // Called from the startup signal, ahead of the first command line, so the page scheme is
    // registered before the main window is created.
    void startup()
    {
        // Named after the application id, as the desktop entry and the icon theme are.
        gtk_window_set_default_icon_name(support::application_identifier);
        WebKitWebContext* context = webkit_web_context_get_default();
        register_page_scheme(context);
        if (m_automation)
            enable_automation(context);
        install_menu_bar(m_gtk, MenuHandlers {
            [this](std::string const& id) { m_host->on_menu_item(id); },
            [this] { return m_windows.focused_web_view(); },
        });
    }

    // The first launch in this process creates the main window and sets up the host; later ones,
    // sent by another process or arriving after m_started is set, only pass their arguments on and
    // bring the window forward. The returned number becomes the exit status of the launch that
    // sent the command line.
    int command_line(GApplicationCommandLine* command_line)
    {
        auto arguments = command_line_arguments(command_line);
        char const* cwd = g_application_command_line_get_cwd(command_line);
        std::string working_folder = cwd ? cwd : "";
        if (g_application_command_line_get_is_remote(command_line) || m_started) {
            m_host->on_second_launch(arguments, working_folder);
            m_windows.present("main");
            return 0;
        }
        m_started = true;
        // The window comes before the host's setup, and setup is skipped when creation fails.
        if (auto created = m_windows.create(app::main_window_spec()); created.is_error()) {
            std::cerr << "Quillmark startup: " << created.error().message << std::endl;
            return startup_failure_status;
        }
        m_host->setup(arguments, working_folder);
        return 0;
    }

    void shutdown() { m_host->on_exit(); }

    void window_destroyed(std::string const& label) override { m_host->on_window_destroyed(label); }
    void files_dropped(std::string const& label, std::vector<std::string> const& paths, double x, double y) override
    {
        // Drops on windows other than the main one are ignored.
        if (label == "main")
            m_host->on_files_dropped(paths, x, y);
    }

private:
    void enable_automation(WebKitWebContext* context)
    {
        webkit_web_context_set_automation_allowed(context, TRUE);
        // The handlers are plain function pointers without captures, so the object travels as the
        // signal's user data. When a session starts, it is given the name and version, and its
        // request for a web view is answered with the existing main view instead of a new one.
        g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, Application* self) {
            WebKitApplicationInfo* info = webkit_application_info_new();
            webkit_application_info_set_name(info, "quillmark");
            set_product_version(info);
            webkit_automation_session_set_application_info(session, info);
            webkit_application_info_unref(info);
            g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, Application* self) -> WebKitWebView* {
                return self->m_windows.web_view("main");
            }),
                self);
        }),
            this);
    }

    // Members are built in this order and destroyed in reverse. The windows take the executor, the
    // platform is put together from the services above it, and the host is created from the
    // platform, so moving a line would hand out an object that is not built yet.
    GtkApplication* m_gtk;
    MainLoopExecutor m_executor;
    GtkWindows m_windows;
    std::unique_ptr<commands::Dialogs> m_dialogs;
    std::unique_ptr<commands::Displays> m_displays;
    std::unique_ptr<commands::Opener> m_opener;
    commands::Platform m_platform;
    std::unique_ptr<Host> m_host;
    bool m_automation;
    bool m_started { false };
};

}

int run_application(int argc, char** argv)
{
    // Static so that the captureless startup handler below can read it.
    static bool const software = software_rendering();
    if (software) {
        draw_without_gl();
        keep_freed_memory_for_frames();
    }
    bool automation = automation_requested();
    // Automated runs are independent of each other unless a test checks the guard itself.
    bool unique = !automation || flag_set("QUILLMARK_SINGLE_INSTANCE");
    // With command-line handling on, each launch arrives as a command-line signal. Unless the
    // non-unique flag is set, a second process forwards its launch to the first.
    auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | (unique ? 0 : G_APPLICATION_NON_UNIQUE));
    GtkApplication* gtk = gtk_application_new(support::application_identifier, flags);

    // Stays empty until startup fires, which happens only in the primary instance; the shutdown
    // handler therefore tests it. The handlers receive its address, so it must outlive the run
    // loop.
    std::unique_ptr<Application> application;
    g_signal_connect(gtk, "startup", G_CALLBACK(+[](GtkApplication* gtk, std::unique_ptr<Application>* application) {
        bool automation = automation_requested();
        *application = std::make_unique<Application>(gtk, automation, software);
        (*application)->startup();
    }),
        &application);
    g_signal_connect(gtk, "command-line", G_CALLBACK(+[](GApplication*, GApplicationCommandLine* command_line, std::unique_ptr<Application>* application) -> int {
        return (*application)->command_line(command_line);
    }),
        &application);
    g_signal_connect(gtk, "shutdown", G_CALLBACK(+[](GApplication*, std::unique_ptr<Application>* application) {
        if (*application)
            (*application)->shutdown();
    }),
        &application);

    // A terminating signal ends the run loop normally, so the exit step still runs
    // (the bridge file is deleted).
    for (int signal_number : { SIGTERM, SIGINT, SIGHUP }) {
        // GLib calls this from the main loop and not inside the signal handler, so quitting here
        // is allowed. Returning continue keeps the source in place for a repeated signal.
        g_unix_signal_add(signal_number, +[](gpointer gtk) -> gboolean {
            g_application_quit(G_APPLICATION(gtk));
            return G_SOURCE_CONTINUE;
        },
            gtk);
    }

    GError* error = nullptr;
    // Registering here rather than inside the run call lets a failure be reported and returned as
    // the startup status. In the primary instance this call also emits startup.
    if (!g_application_register(G_APPLICATION(gtk), nullptr, &error)) {
        std::cerr << "Quillmark startup: " << (error ? error->message : "cannot register the application") << std::endl;
        g_clear_error(&error);
        g_object_unref(gtk);
        return startup_failure_status;
    }
    int status = g_application_run(G_APPLICATION(gtk), argc, argv);
    // Destroyed by hand because the local would otherwise live until the function returns, after
    // the GtkApplication it points to has been released.
    application.reset();
    g_object_unref(gtk);
    return status;
}

} // namespace quillmark::shell
