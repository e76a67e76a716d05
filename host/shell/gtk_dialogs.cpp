/*
 * Asks the user for files and folders, either through native GTK choosers or from a script file.
 * Both classes reduce their three requests to one shared routine, run_chooser or
 * ScriptedDialogs::answer, and report through a callback that gets a path, or nothing when none
 * was chosen. GTK answers later from the main loop, whereas a scripted answer arrives before the
 * request returns. make_dialogs chooses between them from an environment variable.
 */
#include "gtk_dialogs.h"

#include "support/json_parse.h"

#include <fstream>
#include <sstream>

namespace quillmark::shell {

namespace {

// Lives on the heap from the showing of the dialog until its response, because run_chooser returns
// long before the user answers.
struct PendingDialog {
    GtkFileChooserNative* chooser;
    commands::Dialogs::Callback callback;
};

void run_chooser(GtkWindow* parent, GtkFileChooserAction action, char const* title, char const* accept,
    std::vector<commands::FileFilter> const& filters, std::string const& suggested_name, commands::Dialogs::Callback callback)
{
    // Native choosers are not kept alive by GTK, so this reference is held until the response
    // handler drops it.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title, parent, action, accept, "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    for (auto const& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (auto const& extension : filter.extensions)
            gtk_file_filter_add_suffix(gtk_filter, extension.c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), gtk_filter);
        // The chooser keeps its own reference to the filter.
        g_object_unref(gtk_filter);
    }
    // Only saving passes a name; opening and picking a folder leave it empty.
    if (!suggested_name.empty())
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested_name.c_str());

    auto* pending = new PendingDialog { chooser, std::move(callback) };
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, PendingDialog* pending) {
        std::optional<std::string> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
            GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
            if (file) {
                // A location without a local path gives null, and the callback then gets nothing,
                // just as after a cancel.
                if (char* path = g_file_get_path(file)) {
                    chosen = path;
                    g_free(path);
                }
                g_object_unref(file);
            }
        }
        // The callback is moved out first because deleting the pending record would destroy it. It
        // runs last, when the chooser is already released, so it can open another dialog.
        auto callback = std::move(pending->callback);
        g_object_unref(pending->chooser);
        delete pending;
        callback(chosen);
    }),
        pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}

// Takes a function instead of a window, as the parent may not exist yet; it is asked anew for each
// dialog.
GtkDialogs::GtkDialogs(std::function<GtkWindow*()> parent)
    : m_parent(std::move(parent))
{
}

void GtkDialogs::open_file(std::vector<commands::FileFilter> const& filters, Callback callback)
{
    run_chooser(m_parent(), GTK_FILE_CHOOSER_ACTION_OPEN, "Open", "_Open", filters, {}, std::move(callback));
}

void GtkDialogs::save_file(std::string const& suggested_name, std::vector<commands::FileFilter> const& filters, Callback callback)
{
    run_chooser(m_parent(), GTK_FILE_CHOOSER_ACTION_SAVE, "Save", "_Save", filters, suggested_name, std::move(callback));
}

void GtkDialogs::pick_folder(Callback callback)
{
    run_chooser(m_parent(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Choose Folder", "_Choose", {}, {}, std::move(callback));
}

ScriptedDialogs::ScriptedDialogs(std::string script_path)
    : m_script_path(std::move(script_path))
{
}

// Uses up the first non-empty line of the script and writes the rest back, so successive dialogs
// take successive lines. With two lines in the file, the first dialog leaves one and the second
// leaves none; after that each answer is a cancel. What would have been shown is appended to a log
// beside the script.
void ScriptedDialogs::answer(char const* kind, std::string const& suggested_name, std::vector<commands::FileFilter> const& filters, Callback callback)
{
    std::vector<std::string> lines;
    {
        // The inner block closes the file before it is opened again for writing.
        std::ifstream in(m_script_path);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                lines.push_back(line);
    }
    std::optional<std::string> chosen;
    if (!lines.empty()) {
        auto record = support::parse_json_or_discarded<commands::Json>(lines.front());
        // A record without a string under "path", such as {"path":null}, stands for a cancelled
        // dialog.
        if (record.is_object() && record.contains("path") && record["path"].is_string())
            chosen = record["path"].get<std::string>();
        lines.erase(lines.begin());
        std::ofstream out(m_script_path, std::ios::trunc);
        for (auto const& line : lines)
            out << line << '\n';
    }
    commands::Json shown { { "kind", kind }, { "suggestedName", suggested_name }, { "filters", commands::Json::array() } };
    for (auto const& filter : filters)
        shown["filters"].push_back({ { "name", filter.name }, { "extensions", filter.extensions } });
    // Logged before the callback, so the entry is written by the time the caller reacts to the
    // answer.
    std::ofstream(m_script_path + ".log", std::ios::app) << shown.dump() << '\n';
    callback(chosen);
}

void ScriptedDialogs::open_file(std::vector<commands::FileFilter> const& filters, Callback callback)
{
    answer("open", {}, filters, std::move(callback));
}

void ScriptedDialogs::save_file(std::string const& suggested_name, std::vector<commands::FileFilter> const& filters, Callback callback)
{
    answer("save", suggested_name, filters, std::move(callback));
}

void ScriptedDialogs::pick_folder(Callback callback)
{
    answer("folder", {}, {}, std::move(callback));
}

std::unique_ptr<commands::Dialogs> make_dialogs(std::function<GtkWindow*()> parent)
{
    // The parent function is not used by the scripted form, which shows no window.
    if (char const* script = g_getenv("QUILLMARK_TEST_DIALOGS"); script && *script)
        return std::make_unique<ScriptedDialogs>(script);
    return std::make_unique<GtkDialogs>(std::move(parent));
}

} // namespace quillmark::shell
