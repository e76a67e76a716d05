#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace quillmark::shell {

struct MenuHandlers {
    std::function<void(std::string const&)> custom_item;
    std::function<WebKitWebView*()> focused_web_view;
};

// Installs the application menu; custom items call `custom_item` with their id, the
// Edit items run WebKit editing commands on the focused web view.
void install_menu_bar(GtkApplication*, MenuHandlers);

// "CmdOrCtrl+Shift+S" → "<Control><Shift>s"
std::string gtk_accelerator(std::string const& accelerator);

} // namespace quillmark::shell
