#pragma once

#include "commands/command_registry.h"
#include "commands/platform.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <map>
#include <memory>
#include <string>

namespace quillmark::shell {

// What the windows report back to the application.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void window_destroyed(std::string const& label) = 0;
    virtual void files_dropped(std::string const& label, std::vector<std::string> const& paths, double x, double y) = 0;
};

struct WindowOptions {
    bool automation { false };
    // Paint pages on the CPU instead of compositing through GL.
    bool software_rendering { false };
};

// Windows by label, each with one web view and its own user content manager: the
// label travels with the channel, which is how the host knows the caller.
class GtkWindows final : public commands::Windows {
public:
    GtkWindows(GtkApplication*, commands::Executor&, WindowOptions);
    ~GtkWindows() override;

    void connect(commands::CommandRegistry const&, WindowEvents&);

    bool exists(std::string const& label) const override;
    Result<void> create(commands::WindowSpec const& spec) override;
    void present(std::string const& label) override;
    void close(std::string const& label) override;
    std::optional<bool> has_focus(std::string const& label) const override;
    std::optional<bool> is_fullscreen(std::string const& label) const override;
    void set_fullscreen(std::string const& label, bool fullscreen) override;
    void fullscreen_on_display(std::string const& label, int display_index) override;
    void emit(std::string const& label, std::string const& event, commands::Json const& payload) override;

    GtkWindow* window(std::string const& label) const;
    WebKitWebView* web_view(std::string const& label) const;
    // The web view of the window that has the focus, for the Edit menu.
    WebKitWebView* focused_web_view() const;

    struct Entry;

private:
    void handle_command(Entry&, JSCValue*, WebKitScriptMessageReply*);
    void dispatch_command(std::string const& label, commands::Json message, WebKitScriptMessageReply*, JSCContext*);
    void handle_shell(Entry&, JSCValue*, WebKitScriptMessageReply*);
    void forget(std::string const& label);

    GtkApplication* m_application;
    commands::Executor& m_executor;
    WindowOptions m_options;
    commands::CommandRegistry const* m_registry { nullptr };
    WindowEvents* m_events { nullptr };
    std::map<std::string, std::unique_ptr<Entry>> m_windows;
};

} // namespace quillmark::shell
