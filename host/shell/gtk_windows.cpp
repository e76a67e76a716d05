/*
 * Keeps the application's windows, each a GTK window around one WebKit view, in a map of entries
 * keyed by label. Creating a window wires signal handlers that hold a raw pointer to its entry,
 * then loads the page and stores the entry. Messages on the page's "host" channel pass through the
 * entry's inbox to the command registry, and the result returns as the message's reply; messages
 * on the "shell" channel act on the window itself. Events travel the other way, as script calls
 * into the page. Until the registry is connected, commands are answered with an error. When GTK
 * destroys a window, its entry leaves the map at once and is freed later.
 */
#include "gtk_windows.h"
#include "downloads.h"

#include "commands/command_inbox.h"
#include "support/json_parse.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

namespace quillmark::shell {

// Signal handlers receive this object's address as user data, so it lives on the heap and must not
// move while its window exists.
struct GtkWindows::Entry {
    GtkWindows* owner { nullptr };
    std::string label;
    // Borrowed pointers: the entry holds no reference to the window or the view. They stay usable
    // while the entry is in the map, because the window's destroy signal takes it out.
    GtkWindow* window { nullptr };
    WebKitWebView* view { nullptr };
    // Set by the page through "intercept-close". While true, a close request only sends the page
    // an event and the window stays open.
    bool intercept_close { false };
    // The window's background rule, removed with the window so reopening adds no more.
    GtkCssProvider* background { nullptr };
    // Monotonic times (µs) of the page's recent reloads after its web process ended.
    std::vector<gint64> crash_reloads;
    // The page's commands in arrival order; a whole drawing is parsed off the UI thread.
    std::unique_ptr<commands::CommandInbox> inbox;
};

namespace {

using commands::Json;

// Answers the page's message once, with a value or an error text. It takes over no references, so
// a caller that answers later must hold the reply and the context itself.
void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, commands::CommandResult const& result)
{
    if (result.is_error()) {
        webkit_script_message_reply_return_error_message(reply, result.error().message.c_str());
        return;
    }
    // A path with bytes that are not UTF-8 must not take the window down: such bytes
    // reach the page as U+FFFD.
    auto text = result.value().dump(-1, ' ', false, Json::error_handler_t::replace);
    // Parsing the text in the page's context hands the page a real value rather than a string. The
    // reply keeps what it needs, so the local reference is dropped afterwards.
    JSCValue* value = jsc_value_new_from_json(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

std::string message_text(JSCValue* value)
{
    // A page may post its message as JSON text: WebKit carries a string across in a
    // fraction of the time it takes to rebuild a deep object here.
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    // Some values have no JSON form, such as undefined. The empty text returned for them is not
    // valid JSON, so it ends up rejected like any malformed message.
    if (!text)
        return {};
    std::string copied(text);
    g_free(text);
    return copied;
}

// Malformed or too deeply nested text becomes null, so callers need only one is_object() test and
// never handle a discarded value.
Json message_json(JSCValue* value)
{
    Json parsed = support::parse_json_or_discarded<Json>(message_text(value));
    return parsed.is_discarded() ? Json(nullptr) : parsed;
}

std::vector<std::string> dropped_paths(GValue const* value)
{
    std::vector<std::string> paths;
    // The boxed value may only be read as a file list after this type check; anything else yields
    // no paths.
    if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST))
        return paths;
    auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
    for (GSList* item = gdk_file_list_get_files(list); item; item = item->next) {
        // A file without a local path, such as one on a remote location, gives null and is
        // skipped, so the result can be shorter than the drop or empty.
        char* path = g_file_get_path(G_FILE(item->data));
        if (path) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    return paths;
}

// Taken while this unit's statics are initialised, so loader time before that is not counted.
auto const process_started = std::chrono::steady_clock::now();

// Start-up milestones for the startup benchmark, in milliseconds since the process began.
void note_for_benchmark(char const* milestone)
{
    if (!g_getenv("QUILLMARK_BENCH_LOG"))
        return;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - process_started);
    std::cerr << "quillmark: " << milestone << " after " << elapsed.count() << " ms" << std::endl;
}

// The editor reads the open queue last when it boots; the startup benchmark times that.
// QUILLMARK_BENCH_TRACE also notes when each of the page's first commands arrives.
void note_boot_for_benchmark(std::string const& label, std::string const& command)
{
    // Shared by all calls in the process: after the first "document_open_queue" from the main
    // window, neither the trace nor the milestone is written again, even if the page reloads.
    static bool noted = false;
    if (noted || label != "main")
        return;
    if (g_getenv("QUILLMARK_BENCH_TRACE"))
        note_for_benchmark(("command " + command).c_str());
    if (command != "document_open_queue")
        return;
    noted = true;
    note_for_benchmark("page booted");
}

}

GtkWindows::GtkWindows(GtkApplication* application, commands::Executor& executor, WindowOptions options)
    : m_application(application)
    , m_executor(executor)
    , m_options(options)
{
}

// Defined here because destroying the map's entries needs the complete Entry type, which only this
// file has.
GtkWindows::~GtkWindows() = default;

// Only the addresses are kept, so both objects must outlive their use here. Before this call,
// dropped files and destroyed windows are reported to nobody.
void GtkWindows::connect(commands::CommandRegistry const& registry, WindowEvents& events)
{
    m_registry = &registry;
    m_events = &events;
}

bool GtkWindows::exists(std::string const& label) const
{
    return m_windows.contains(label);
}

GtkWindow* GtkWindows::window(std::string const& label) const
{
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second->window;
}

WebKitWebView* GtkWindows::web_view(std::string const& label) const
{
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second->view;
}

// Falls back to the main window's view when no window is active, which is still null if there is
// no main window.
WebKitWebView* GtkWindows::focused_web_view() const
{
    for (auto const& [label, entry] : m_windows)
        if (gtk_window_is_active(entry->window))
            return entry->view;
    return web_view("main");
}

Result<void> GtkWindows::create(commands::WindowSpec const& spec)
{
    // The label is the map key and also goes into the page's URI and the CSS class, so a duplicate
    // is refused before any widget is made.
    if (exists(spec.label))
        return Error::from("a window labelled '" + spec.label + "' already exists");

    auto entry = std::make_unique<Entry>();
    entry->owner = this;
    entry->label = spec.label;
    entry->inbox = std::make_unique<commands::CommandInbox>(m_executor);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "host", nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "shell", nullptr);
    // The handlers return TRUE to mark the message as handled. The answer itself may come later,
    // since a command keeps its own reference to the reply.
    g_signal_connect(content, "script-message-with-reply-received::host",
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, Entry* entry) -> gboolean {
            entry->owner->handle_command(*entry, value, reply);
            return TRUE;
        }),
        entry.get());
    g_signal_connect(content, "script-message-with-reply-received::shell",
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, Entry* entry) -> gboolean {
            entry->owner->handle_shell(*entry, value, reply);
            return TRUE;
        }),
        entry.get());

    // The content manager and the automation flag can only be given at construction, hence
    // g_object_new. The view then holds the manager, and the local reference is released.
    GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "user-content-manager", content,
        "is-controlled-by-automation", m_options.automation ? TRUE : FALSE,
        nullptr));
    g_object_unref(content);
    entry->view = WEBKIT_WEB_VIEW(view_widget);
    route_page_downloads(entry->view);

    WebKitSettings* settings = webkit_web_view_get_settings(entry->view);
    webkit_settings_set_enable_developer_extras(settings, g_getenv("QUILLMARK_DEVTOOLS") != nullptr);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    if (m_options.software_rendering)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    GtkWidget* window_widget = gtk_application_window_new(m_application);
    entry->window = GTK_WINDOW(window_widget);
    gtk_window_set_title(entry->window, spec.title.c_str());
    gtk_window_set_default_size(entry->window, spec.width, spec.height);
    // The minimum is set on the view, not on the window, so a menu bar adds its height on top of
    // it.
    if (spec.min_width > 0 || spec.min_height > 0)
        gtk_widget_set_size_request(view_widget, spec.min_width, spec.min_height);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_widget), spec.label == "main");
    if (spec.background) {
        // WebKit wants components from 0 to 1, so a red of 51 becomes 0.2 here, while the CSS rule
        // below uses 51 itself. The rule is always opaque; only the view receives the alpha.
        GdkRGBA colour { spec.background->red / 255.0f, spec.background->green / 255.0f, spec.background->blue / 255.0f, spec.background->alpha / 255.0f };
        webkit_web_view_set_background_color(entry->view, &colour);
        auto css = "window.quillmark-" + spec.label + " { background-color: rgba(" + std::to_string(spec.background->red) + "," + std::to_string(spec.background->green) + "," + std::to_string(spec.background->blue) + ",1); }";
        entry->background = gtk_css_provider_new();
        gtk_css_provider_load_from_data(entry->background, css.c_str(), -1);
        // The provider applies to the whole display. The class built from the label is what limits
        // the colour to this window, so the label must be usable in a CSS class name.
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(entry->background), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        gtk_widget_add_css_class(window_widget, ("quillmark-" + spec.label).c_str());
    }
    gtk_window_set_child(entry->window, view_widget);

    if (spec.label == "main") {
        GtkDropTarget* drop = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
        // In the capture phase this target sees dropped files before the view's own drop handling
        // does.
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drop), GTK_PHASE_CAPTURE);
        g_signal_connect(drop, "drop",
            G_CALLBACK(+[](GtkDropTarget*, GValue const* value, double x, double y, Entry* entry) -> gboolean {
                auto paths = dropped_paths(value);
                if (entry->owner->m_events)
                    entry->owner->m_events->files_dropped(entry->label, paths, x, y);
                return TRUE;
            }),
            entry.get());
        gtk_widget_add_controller(view_widget, GTK_EVENT_CONTROLLER(drop));
    }

    g_signal_connect(entry->view, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, Entry* entry) {
            // Termination requested through the API is deliberate, so it neither reloads the page
            // nor counts as a crash.
            if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
                return;
            // A page that dies again at once would reload forever: three times a minute at most.
            auto now = g_get_monotonic_time();
            // The limit slides with time. After reloads at 0, 10 and 20 s, an end at 30 s finds
            // three entries and is not reloaded; at 61 s the first would have been dropped,
            // leaving two, and the page would load again.
            std::erase_if(entry->crash_reloads, [now](gint64 at) { return now - at > 60 * G_USEC_PER_SEC; });
            bool reload = entry->crash_reloads.size() < 3;
            std::fprintf(stderr, "[Quillmark] the page of the '%s' window ended (%s)%s\n", entry->label.c_str(),
                reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "crashed",
                reload ? "; loading it again" : "; it ended too often to load it again");
            if (!reload)
                return;
            // The editor's boot brings unsaved work back from the recovery draft.
            entry->crash_reloads.push_back(now);
            webkit_web_view_reload(view);
        }),
        entry.get());
    g_signal_connect(entry->window, "close-request",
        G_CALLBACK(+[](GtkWindow*, Entry* entry) -> gboolean {
            // FALSE lets GTK go on and destroy the window, TRUE keeps it. After the event, the
            // page can still end the window with the "destroy" operation, which does not come
            // through this handler.
            if (!entry->intercept_close)
                return FALSE;
            entry->owner->emit(entry->label, "window-close-requested", nullptr);
            return TRUE;
        }),
        entry.get());
    g_signal_connect(entry->window, "destroy",
        G_CALLBACK(+[](GtkWidget*, Entry* entry) { entry->owner->forget(entry->label); }), entry.get());

    auto uri = "app://" + spec.label + "/" + spec.page;
    if (spec.label == "main") {
        note_for_benchmark("page requested");
        if (g_getenv("QUILLMARK_BENCH_TRACE")) {
            g_signal_connect(entry->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                if (event == WEBKIT_LOAD_COMMITTED)
                    note_for_benchmark("page committed");
                else if (event == WEBKIT_LOAD_FINISHED)
                    note_for_benchmark("page loaded");
            }),
                nullptr);
        }
    }
    webkit_web_view_load_uri(entry->view, uri.c_str());
    gtk_window_present(entry->window);
    // Moving the pointer leaves the Entry at its address, so the handlers connected above stay
    // valid. From here on, lookups by label find the window.
    m_windows.emplace(spec.label, std::move(entry));
    return {};
}

void GtkWindows::forget(std::string const& label)
{
    // Taking the entry out first means that code called from here on, including the
    // window_destroyed listener, already finds the label free.
    auto node = m_windows.extract(label);
    if (node.empty())
        return;
    // The entry must outlive this signal emission; free it once the loop is idle.
    auto* entry = node.mapped().release();
    if (entry->background) {
        gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(entry->background));
        g_object_unref(entry->background);
        entry->background = nullptr;
    }
    // The destroy handler passes the entry's own label by reference, so the entry must also last
    // until window_destroyed below has returned. This relies on the deletion running later, not
    // inside this call.
    m_executor.post_ui([entry] { delete entry; });
    if (m_events)
        m_events->window_destroyed(label);
}

void GtkWindows::present(std::string const& label)
{
    if (auto* window = this->window(label)) {
        gtk_window_unminimize(window);
        gtk_widget_set_visible(GTK_WIDGET(window), TRUE);
        gtk_window_present(window);
    }
}

// Goes through the close-request handler, so a page that intercepts closing can keep the window
// open.
void GtkWindows::close(std::string const& label)
{
    if (auto* window = this->window(label))
        gtk_window_close(window);
}

// An empty result means there is no such window, as distinct from a window without focus.
std::optional<bool> GtkWindows::has_focus(std::string const& label) const
{
    if (auto* window = this->window(label))
        return gtk_window_is_active(window);
    return std::nullopt;
}

std::optional<bool> GtkWindows::is_fullscreen(std::string const& label) const
{
    if (auto* window = this->window(label))
        return gtk_window_is_fullscreen(window);
    return std::nullopt;
}

void GtkWindows::set_fullscreen(std::string const& label, bool fullscreen)
{
    if (auto* window = this->window(label)) {
        if (fullscreen)
            gtk_window_fullscreen(window);
        else
            gtk_window_unfullscreen(window);
    }
}

void GtkWindows::fullscreen_on_display(std::string const& label, int display_index)
{
    auto* window = this->window(label);
    if (!window)
        return;
    GListModel* monitors = gdk_display_get_monitors(gtk_widget_get_display(GTK_WIDGET(window)));
    // The sign is tested before the cast, which would turn -1 into a huge index. With two
    // monitors, indexes 0 and 1 pick one; any other value goes fullscreen without choosing a
    // monitor.
    if (display_index >= 0 && static_cast<guint>(display_index) < g_list_model_get_n_items(monitors)) {
        auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, static_cast<guint>(display_index)));
        gtk_window_fullscreen_on_monitor(window, monitor);
        g_object_unref(monitor);
        return;
    }
    gtk_window_fullscreen(window);
}

void GtkWindows::emit(std::string const& label, std::string const& event, commands::Json const& payload)
{
    auto* view = web_view(label);
    if (!view)
        return;
    // Event and payload travel as script arguments rather than being pasted into the source, so
    // quotes or line breaks in them need no escaping.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "event", "s", event.c_str());
    g_variant_dict_insert(&arguments, "payload", "s", payload.dump(-1, ' ', false, commands::Json::error_handler_t::replace).c_str());
    // Nothing waits for the outcome: a page that has not yet set up its host object silently
    // misses the event.
    webkit_web_view_call_async_javascript_function(view,
        "const host = window.__quillmarkHost; if (host) host.dispatch(event, JSON.parse(payload));", -1,
        g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWindows::handle_command(Entry& entry, JSCValue* value, WebKitScriptMessageReply* reply)
{
    JSCContext* context = jsc_value_get_context(value);
    // The inbox may deliver the message after this handler has returned, so the reply and the
    // context are held until then. The label is copied for the same reason, as the window may be
    // gone.
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    entry.inbox->receive(message_text(value), [this, label = entry.label, reply, context](Json message) {
        dispatch_command(label, std::move(message), reply, context);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    });
}

void GtkWindows::dispatch_command(std::string const& label, Json message, WebKitScriptMessageReply* reply, JSCContext* context)
{
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        webkit_script_message_reply_return_error_message(reply, "malformed host command");
        return;
    }
    if (!m_registry) {
        webkit_script_message_reply_return_error_message(reply, "host is not ready");
        return;
    }
    auto name = message["cmd"].get<std::string>();
    note_boot_for_benchmark(label, name);
    Json args = message.contains("args") ? std::move(message["args"]) : Json(nullptr);

    // A second pair of references, for the result: handle_command drops its own pair as soon as
    // this method returns, while an asynchronous command may finish much later.
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    auto* executor = &m_executor;
    // Valid as the UI thread's id only because this method itself runs there.
    auto ui_thread = std::this_thread::get_id();
    m_registry->dispatch(name, label, std::move(args), [reply, context, executor, ui_thread](commands::CommandResult result) {
        // Releases the references taken above, so it must run exactly once for each command.
        auto answer = [reply, context](commands::CommandResult const& result) {
            reply_with(reply, context, result);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        // Replies must be given on the UI thread; asynchronous commands finish elsewhere.
        // An answer already on it goes at once: at start-up the loop is busy drawing,
        // and a posted reply would wait behind that.
        if (std::this_thread::get_id() == ui_thread) {
            answer(result);
            return;
        }
        // The posted closure shares ownership of the result, which must outlive this callback;
        // copying the closure then does not copy the result.
        auto shared = std::make_shared<commands::CommandResult>(std::move(result));
        executor->post_ui([answer, shared] { answer(*shared); });
    });
}

// Window operations skip the inbox and the registry, so they work before connect() and are not
// ordered with commands still waiting in the inbox.
void GtkWindows::handle_shell(Entry& entry, JSCValue* value, WebKitScriptMessageReply* reply)
{
    Json message = message_json(value);
    // A malformed message gives an empty operation, which matches no branch and reaches the error
    // at the end.
    auto op = message.is_object() && message.contains("op") && message["op"].is_string() ? message["op"].get<std::string>() : std::string();
    JSCContext* context = jsc_value_get_context(value);
    auto label = entry.label;
    if (op == "close" || op == "destroy") {
        // The answer goes out before the window is closed, since closing can take away the page
        // that waits for it. The posted step looks the window up again by label because it may
        // have vanished meanwhile.
        reply_with(reply, context, Json(nullptr));
        bool destroy = op == "destroy";
        m_executor.post_ui([this, label, destroy] {
            if (auto* window = this->window(label))
                destroy ? gtk_window_destroy(window) : gtk_window_close(window);
        });
        return;
    }
    if (op == "show" || op == "focus") {
        present(label);
        return reply_with(reply, context, Json(nullptr));
    }
    // A missing or non-string title fails this test and is reported as an unknown operation.
    if (op == "title" && message.contains("title") && message["title"].is_string()) {
        gtk_window_set_title(entry.window, message["title"].get<std::string>().c_str());
        return reply_with(reply, context, Json(nullptr));
    }
    if (op == "intercept-close") {
        // A message without "enabled" turns interception off.
        entry.intercept_close = message.value("enabled", false);
        return reply_with(reply, context, Json(nullptr));
    }
    webkit_script_message_reply_return_error_message(reply, ("unknown window operation: " + op).c_str());
}

} // namespace quillmark::shell
