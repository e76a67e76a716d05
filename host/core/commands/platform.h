#pragma once

// The narrow interfaces through which the core reaches the desktop. The GTK shell
// implements them; tests fake the dialogs and displays.

#include "support/result.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::commands {

using Json = nlohmann::json;

struct Rgba {
    int red { 255 };
    int green { 255 };
    int blue { 255 };
    int alpha { 255 };
};

struct WindowSpec {
    std::string label;
    std::string page; // a packaged page, e.g. "settings.html"
    std::string title;
    int width { 800 };
    int height { 600 };
    int min_width { 0 };
    int min_height { 0 };
    std::optional<Rgba> background;
};

class Windows {
public:
    virtual ~Windows() = default;
    virtual bool exists(std::string const& label) const = 0;
    virtual Result<void> create(WindowSpec const& spec) = 0;
    // Un-minimise, show and focus; failures are ignored by callers.
    virtual void present(std::string const& label) = 0;
    virtual void close(std::string const& label) = 0;
    virtual std::optional<bool> has_focus(std::string const& label) const = 0;
    virtual std::optional<bool> is_fullscreen(std::string const& label) const = 0;
    virtual void set_fullscreen(std::string const& label, bool fullscreen) = 0;
    // Moves the window to the top-left corner of the display and makes it full screen.
    virtual void fullscreen_on_display(std::string const& label, int display_index) = 0;
    // Sends a host event to one window; a missing window drops it silently.
    virtual void emit(std::string const& label, std::string const& event, Json const& payload) = 0;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions; // without the dot
};

// Asynchronous native dialogs; the callback runs on the UI thread with the chosen path
// or nullopt when the user cancelled.
class Dialogs {
public:
    using Callback = std::function<void(std::optional<std::string>)>;
    virtual ~Dialogs() = default;
    virtual void open_file(std::vector<FileFilter> const& filters, Callback) = 0;
    virtual void save_file(std::string const& suggested_name, std::vector<FileFilter> const& filters, Callback) = 0;
    virtual void pick_folder(Callback) = 0;
};

struct Display {
    std::string name;
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
    double scale_factor { 1.0 };
    bool primary { false };
};

class Displays {
public:
    virtual ~Displays() = default;
    virtual std::vector<Display> list() const = 0;
};

class Opener {
public:
    virtual ~Opener() = default;
    virtual Result<void> open_url(std::string const& url) = 0;
    virtual Result<void> reveal_file(std::string const& path) = 0;
};

// Where work runs: the UI thread (GTK main loop) or a small background pool.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post_ui(std::function<void()>) = 0;
    virtual void post_background(std::function<void()>) = 0;
};

struct Platform {
    Windows& windows;
    Dialogs& dialogs;
    Displays& displays;
    Opener& opener;
    Executor& executor;
};

} // namespace quillmark::commands
