#pragma once

#include "commands/platform.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace quillmark::shell {

// Native dialogs over the given parent window.
class GtkDialogs final : public commands::Dialogs {
public:
    explicit GtkDialogs(std::function<GtkWindow*()> parent);
    void open_file(std::vector<commands::FileFilter> const& filters, Callback) override;
    void save_file(std::string const& suggested_name, std::vector<commands::FileFilter> const& filters, Callback) override;
    void pick_folder(Callback) override;

private:
    std::function<GtkWindow*()> m_parent;
};

// Test seam (QUILLMARK_TEST_DIALOGS=<file>): each dialog takes the first line of the
// file — {"path": "..."} or {"cancel": true} — and appends what it showed to <file>.log.
class ScriptedDialogs final : public commands::Dialogs {
public:
    explicit ScriptedDialogs(std::string script_path);
    void open_file(std::vector<commands::FileFilter> const& filters, Callback) override;
    void save_file(std::string const& suggested_name, std::vector<commands::FileFilter> const& filters, Callback) override;
    void pick_folder(Callback) override;

private:
    void answer(char const* kind, std::string const& suggested_name, std::vector<commands::FileFilter> const& filters, Callback);
    std::string m_script_path;
};

std::unique_ptr<commands::Dialogs> make_dialogs(std::function<GtkWindow*()> parent);

} // namespace quillmark::shell
