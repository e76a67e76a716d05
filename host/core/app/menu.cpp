/*
 * Describes the menu as plain data and acts on the ids chosen from it. The table is built once and
 * shared; the handler deals with a few ids through the platform and emits the others to the main
 * window as "file-menu" events. Table and handler are linked only by the id strings, so a renamed
 * id must change in both.
 */
#include "menu.h"

#include "app_commands.h"

namespace quillmark::app {

using namespace commands;

namespace {

MenuItem custom(char const* id, char const* text, char const* accelerator)
{
    return { MenuItemKind::Custom, id, text, accelerator };
}

MenuItem item(MenuItemKind kind)
{
    return { kind, {}, {}, {} };
}

std::vector<Submenu> build_menu()
{
    using K = MenuItemKind;
    return {
        { "Quillmark", { item(K::About), item(K::Separator), custom("settings", "设置…", "CmdOrCtrl+,"), item(K::Separator), custom("quit", "退出 Quillmark", "CmdOrCtrl+Q") } },
        { "文件", {
                    custom("new", "新建画稿", "CmdOrCtrl+N"),
                    custom("new-tab", "新建标签页", "CmdOrCtrl+T"),
                    custom("open", "打开画稿…", "CmdOrCtrl+O"),
                    custom("save", "保存", "CmdOrCtrl+S"),
                    custom("save-as", "另存为…", "CmdOrCtrl+Shift+S"),
                    item(K::Separator),
                    custom("close-tab", "关闭当前标签页", "CmdOrCtrl+W"),
                    custom("launcher", "显示启动屏幕", "CmdOrCtrl+Shift+W"),
                } },
        { "编辑", { item(K::Undo), item(K::Redo), item(K::Separator), item(K::Cut), item(K::Copy), item(K::Paste), item(K::SelectAll) } },
        { "视图", { custom("toggle-fullscreen", "切换全屏", "F11") } },
    };
}

}

std::vector<Submenu> const& application_menu()
{
    // Built on the first call; the returned reference stays valid until the process exits.
    static auto const menu = build_menu();
    return menu;
}

void handle_menu_item(std::string const& id, Platform& platform)
{
    if (id == "settings") {
        open_settings_window(platform, [](Result<void>) { });
        return;
    }
    if (id == "toggle-fullscreen") {
        if (!platform.windows.exists("main"))
            return;
        // Tests whether the state is known, not whether it is true; an unknown state changes
        // nothing.
        if (auto fullscreen = platform.windows.is_fullscreen("main"))
            platform.windows.set_fullscreen("main", !*fullscreen);
        return;
    }
    // With the settings window focused the shortcut closes that window. Unknown focus counts as
    // unfocused, and the id then goes on to the main window.
    if (id == "close-tab" && platform.windows.exists("settings") && platform.windows.has_focus("settings").value_or(false)) {
        platform.windows.close("settings");
        return;
    }
    platform.windows.emit("main", "file-menu", Json(id));
}

} // namespace quillmark::app
