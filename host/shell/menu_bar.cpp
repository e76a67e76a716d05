/*
 * Turns the application's menu description into a GMenu bar and routes its entries through three
 * actions on the application: "menu", "edit" and "about". The text after "::" in a name such as
 * "app.edit::undo" becomes the action's string parameter, which is how one action serves many
 * entries. The activate handlers share one heap-allocated state and reach the rest of the program
 * through its callbacks. Accelerators are translated to GTK's syntax and bound for custom items
 * only.
 */
#include "menu_bar.h"

#include "app/config.h"
#include "app/menu.h"

#include <memory>
#include <sstream>

namespace quillmark::shell {

namespace {

using app::MenuItemKind;

// User data for all three activate handlers, so it must outlive the actions. The application
// pointer is borrowed: a counted reference would keep the application alive, and with it this
// state.
struct MenuState {
    MenuHandlers handlers;
    GtkApplication* application;
};

// Any word without a branch falls through to Select All, so a new edit entry needs a branch here
// as well as a case in predefined().
char const* edit_command(std::string const& which)
{
    if (which == "undo")
        return WEBKIT_EDITING_COMMAND_UNDO;
    if (which == "redo")
        return WEBKIT_EDITING_COMMAND_REDO;
    if (which == "cut")
        return WEBKIT_EDITING_COMMAND_CUT;
    if (which == "copy")
        return WEBKIT_EDITING_COMMAND_COPY;
    if (which == "paste")
        return WEBKIT_EDITING_COMMAND_PASTE;
    return WEBKIT_EDITING_COMMAND_SELECT_ALL;
}

// Gives label and detailed action name. The words after "app.edit::" must match those
// edit_command() compares; "select-all" is covered by its final return.
std::pair<char const*, char const*> predefined(MenuItemKind kind)
{
    switch (kind) {
    case MenuItemKind::About: return { "About Quillmark", "app.about" };
    case MenuItemKind::Undo: return { "Undo", "app.edit::undo" };
    case MenuItemKind::Redo: return { "Redo", "app.edit::redo" };
    case MenuItemKind::Cut: return { "Cut", "app.edit::cut" };
    case MenuItemKind::Copy: return { "Copy", "app.edit::copy" };
    case MenuItemKind::Paste: return { "Paste", "app.edit::paste" };
    case MenuItemKind::SelectAll: return { "Select All", "app.edit::select-all" };
    default: return { "", "" };
    }
}

void show_about(GtkApplication* application)
{
    // Null when the application has no window; the dialog then opens without a parent.
    GtkWindow* parent = gtk_application_get_active_window(application);
    gtk_show_about_dialog(parent, "program-name", app::product_name, "version", app::product_version,
        "comments", "A drawing board for sketching, diagramming and presenting.", nullptr);
}

}

// Splits on "+": the last piece is the key, those before it are modifiers. "CmdOrCtrl+," becomes
// "<Control>comma", and empty input gives an empty string.
std::string gtk_accelerator(std::string const& accelerator)
{
    std::string out;
    std::stringstream parts(accelerator);
    std::string part;
    std::vector<std::string> pieces;
    while (std::getline(parts, part, '+'))
        pieces.push_back(part);
    // A trailing "+" would be an empty piece; "," is the only punctuation key we bind.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto const& piece = pieces[i];
        bool last = i + 1 == pieces.size();
        if (!last) {
            if (piece == "CmdOrCtrl" || piece == "Ctrl" || piece == "Control")
                out += "<Control>";
            else if (piece == "Shift")
                out += "<Shift>";
            else if (piece == "Alt")
                out += "<Alt>";
            continue;
        }
        // Single characters are lowercased, with a cast because tolower is undefined for negative
        // values. Longer key names pass unchanged, so "Alt+F4" gives "<Alt>F4".
        if (piece == ",")
            out += "comma";
        else if (piece.size() == 1)
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(piece[0])));
        else
            out += piece;
    }
    return out;
}

// Call on a registered application, for instance from its startup handler, as GTK requires for
// setting a menu bar.
void install_menu_bar(GtkApplication* application, MenuHandlers handlers)
{
    auto* state = new MenuState { std::move(handlers), application }; // lives as long as the application
    g_object_set_data_full(G_OBJECT(application), "quillmark-menu-state", state, [](gpointer data) { delete static_cast<MenuState*>(data); });

    GSimpleAction* custom = g_simple_action_new("menu", G_VARIANT_TYPE_STRING);
    // The unary plus turns the lambda into a plain function pointer that G_CALLBACK can cast. That
    // rules out captures, so the state arrives as user data.
    g_signal_connect(custom, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, MenuState* state) {
        state->handlers.custom_item(g_variant_get_string(parameter, nullptr));
    }),
        state);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(custom));
    // The action map holds its own reference, so the local one is released.
    g_object_unref(custom);

    GSimpleAction* edit = g_simple_action_new("edit", G_VARIANT_TYPE_STRING);
    g_signal_connect(edit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, MenuState* state) {
        // With no focused web view the command is dropped.
        if (auto* view = state->handlers.focused_web_view())
            webkit_web_view_execute_editing_command(view, edit_command(g_variant_get_string(parameter, nullptr)));
    }),
        state);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(edit));
    g_object_unref(edit);

    GSimpleAction* about = g_simple_action_new("about", nullptr);
    g_signal_connect(about, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, MenuState* state) { show_about(state->application); }), state);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(about));
    g_object_unref(about);

    GMenu* bar = g_menu_new();
    for (auto const& submenu : app::application_menu()) {
        GMenu* menu = g_menu_new();
        GMenu* section = g_menu_new();
        for (auto const& item : submenu.items) {
            // A separator closes the current section and starts another; GTK draws the divider
            // between sections. Items A, separator, B give the sections [A] and [B].
            if (item.kind == MenuItemKind::Separator) {
                g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
                g_object_unref(section);
                section = g_menu_new();
                continue;
            }
            if (item.kind == MenuItemKind::Custom) {
                // An item with id "save" gets "app.menu::save", and the handler receives "save".
                // The accelerator is bound to this same full name, so the key and the entry
                // trigger the same call.
                auto action = "app.menu::" + item.id;
                g_menu_append(section, item.text.c_str(), action.c_str());
                if (!item.accelerator.empty()) {
                    auto accel = gtk_accelerator(item.accelerator);
                    // GTK expects a null-terminated list.
                    char const* accels[] = { accel.c_str(), nullptr };
                    gtk_application_set_accels_for_action(application, action.c_str(), accels);
                }
                continue;
            }
            // The Edit items carry no accelerator: the page keeps its own undo, copy and paste keys.
            auto [label, action] = predefined(item.kind);
            g_menu_append(section, label, action);
        }
        // Inside the loop only separators append a section, so the last one is added here; without
        // this the items after the final separator would be lost.
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        g_menu_append_submenu(bar, submenu.title.c_str(), G_MENU_MODEL(menu));
        g_object_unref(menu);
    }
    gtk_application_set_menubar(application, G_MENU_MODEL(bar));
    g_object_unref(bar);
}

} // namespace quillmark::shell
