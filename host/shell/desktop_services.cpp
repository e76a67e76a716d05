#include "desktop_services.h"
#include "drawing_environment.h"

#include "support/json_parse.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <fstream>

namespace quillmark::shell {

namespace {

class GdkDisplays final : public commands::Displays {
public:
    std::vector<commands::Display> list() const override
    {
        std::vector<commands::Display> displays;
        // Without a display the list is empty, which callers must expect.
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return displays;
        GListModel* monitors = gdk_display_get_monitors(display);
        for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
            // The list model hands out a new reference for each item, released at the end of the
            // round.
            auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
            GdkRectangle geometry {};
            gdk_monitor_get_geometry(monitor, &geometry);
            char const* connector = gdk_monitor_get_connector(monitor);
            char const* model = gdk_monitor_get_model(monitor);
            commands::Display entry;
            // Falls back from the model to the connector and then to a number counted from 1, so
            // the second monitor would be "Display 2".
            entry.name = model ? model : (connector ? connector : "Display " + std::to_string(i + 1));
            entry.x = geometry.x;
            entry.y = geometry.y;
            entry.width = geometry.width;
            entry.height = geometry.height;
            entry.scale_factor = gdk_monitor_get_scale_factor(monitor);
            entry.primary = i == 0; // GTK 4 has no notion of a primary monitor
            displays.push_back(entry);
            g_object_unref(monitor);
        }
        return displays;
    }
};

class ListedDisplays final : public commands::Displays {
public:
    explicit ListedDisplays(commands::Json const& list)
    {
        // Input that is not an array leaves the list empty.
        if (!list.is_array())
            return;
        for (auto const& item : list) {
            commands::Display entry;
            // Missing keys get defaults: an entry with only width 800 becomes an 800 by 1080
            // display at 0,0 with scale 1.0, not primary.
            entry.name = item.value("name", "Display");
            entry.x = item.value("x", 0);
            entry.y = item.value("y", 0);
            entry.width = item.value("width", 1920);
            entry.height = item.value("height", 1080);
            entry.scale_factor = item.value("scaleFactor", 1.0);
            entry.primary = item.value("primary", false);
            m_displays.push_back(entry);
        }
    }
    std::vector<commands::Display> list() const override { return m_displays; }

private:
    std::vector<commands::Display> m_displays;
};

// Starts the default program for the address with a context that removes our drawing overrides
// from its environment. The context is owned here and released whether or not the launch works.
Result<void> launch_uri(std::string const& uri)
{
    GError* error = nullptr;
    GAppLaunchContext* context = launch_context_for_other_programs();
    bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
    g_object_unref(context);
    if (!launched) {
        // The message is copied before the error that holds it is freed.
        std::string message = error ? error->message : "cannot open";
        g_clear_error(&error);
        return Error::from(message);
    }
    return {};
}

class DesktopOpener final : public commands::Opener {
public:
    Result<void> open_url(std::string const& url) override { return launch_uri(url); }

    // Asks the file manager service to show the file selected, and opens the containing folder if
    // there is no session bus or no reply. Both D-Bus calls are synchronous and block the caller.
    Result<void> reveal_file(std::string const& path) override
    {
        GFile* file = g_file_new_for_path(path.c_str());
        char* uri = g_file_get_uri(file);
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        bool shown = false;
        if (bus) {
            // The "^as" format reads a string array that ends with a null pointer, hence the
            // second element. The empty string after it fills the startup id argument.
            char const* uris[] = { uri, nullptr };
            // Waits at most 3000 milliseconds. No error is collected, because a null reply is
            // enough to choose the fallback.
            GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
            if (reply) {
                shown = true;
                g_variant_unref(reply);
            }
            g_object_unref(bus);
        }
        // Failing to reach the bus is not reported; the fallback decides the result. When the file
        // was shown, the default result below stands for success.
        g_clear_error(&error);
        Result<void> result;
        if (!shown) {
            // No file manager service: open the containing folder instead.
            GFile* parent = g_file_get_parent(file);
            // A root path has no parent and is opened itself.
            char* folder_uri = g_file_get_uri(parent ? parent : file);
            result = launch_uri(folder_uri);
            g_free(folder_uri);
            if (parent)
                g_object_unref(parent);
        }
        g_free(uri);
        g_object_unref(file);
        return result;
    }
};

// Writes one JSON object per request, such as {"kind":"url","target":...}, and launches nothing.
class LoggingOpener final : public commands::Opener {
public:
    explicit LoggingOpener(std::string log_path) : m_log_path(std::move(log_path)) { }
    Result<void> open_url(std::string const& url) override { return log("url", url); }
    Result<void> reveal_file(std::string const& path) override { return log("reveal", path); }

private:
    Result<void> log(char const* kind, std::string const& target)
    {
        // The stream is a temporary that closes at the end of the statement, so the line is
        // flushed before the call returns.
        std::ofstream(m_log_path, std::ios::app) << commands::Json { { "kind", kind }, { "target", target } }.dump() << '\n';
        return {};
    }
    std::string m_log_path;
};

}

std::unique_ptr<commands::Displays> make_displays()
{
    // An empty variable counts as unset, here and in make_opener.
    if (char const* listed = g_getenv("QUILLMARK_TEST_DISPLAYS"); listed && *listed)
        return std::make_unique<ListedDisplays>(support::parse_json_or_discarded<commands::Json>(listed));
    return std::make_unique<GdkDisplays>();
}

std::unique_ptr<commands::Opener> make_opener()
{
    if (char const* log = g_getenv("QUILLMARK_TEST_OPENER_LOG"); log && *log)
        return std::make_unique<LoggingOpener>(log);
    return std::make_unique<DesktopOpener>();
}

} // namespace quillmark::shell
