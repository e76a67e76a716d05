#pragma once

#include "commands/platform.h"

#include <string>
#include <vector>

namespace quillmark::app {

enum class MenuItemKind {
    Custom,     // has an id; chosen → handle_menu_item
    Separator,
    About,      // the platform's own items
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
};

struct MenuItem {
    MenuItemKind kind;
    std::string id;
    std::string text;
    std::string accelerator; // "CmdOrCtrl+Shift+S", "F11", or empty
};

struct Submenu {
    std::string title;
    std::vector<MenuItem> items;
};

std::vector<Submenu> const& application_menu();

// The menu event handler: a few ids act in the host, the rest go to the editor.
void handle_menu_item(std::string const& id, commands::Platform&);

} // namespace quillmark::app
