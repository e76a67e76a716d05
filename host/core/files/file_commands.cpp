/*
 * Turns named editor commands with JSON arguments into file operations and hands each result or
 * error to a reply callback. Handlers that need a dialog are given the platform and post their
 * disk work once a choice arrives; the simpler ones are wrapped so that their whole body runs as a
 * background task. Recovery calls pass through a serial queue instead. The launch and drop
 * functions at the end work in the other direction: they record accepted paths in Files first and
 * then notify the main window, so a command sent in answer finds those paths already authorized.
 */
#include "file_commands.h"

#include "drawing_search.h"
#include "drawing_store.h"
#include "folder_tree.h"
#include "image_import.h"
#include "open_queue.h"
#include "paths.h"
#include "recovery_draft.h"
#include "workspaces.h"

#include "support/app_data.h"
#include "support/serial_work.h"

namespace quillmark::files {

namespace {

using commands::Call;
using commands::CommandResult;
using commands::Json;
using commands::Reply;

// The branch is picked at compile time: a std::string result converts to Json directly, while the
// FileEntry list from list_folder is not convertible and goes through its to_json. An error is
// passed on unchanged.
template<typename T>
CommandResult as_json(Result<T> result)
{
    if (result.is_error())
        return result.release_error();
    if constexpr (std::is_constructible_v<Json, T const&>)
        return Json(result.value());
    else
        return Json(to_json(result.value()));
}

// Expects the key to be present and to hold a JSON string. get throws on another type, null
// included, which is why optional arguments are tested with is_null() before they are converted.
std::string text_arg(Call const& call, char const* key)
{
    return call.args[key].get<std::string>();
}

std::vector<commands::FileFilter> drawing_filters()
{
    return { commands::FileFilter { "Quillmark", { "quillmark", "driftpad", "json" } } };
}

// A given path goes to open_named_drawing; a null one opens the dialog, and the choice goes to
// open_chosen_drawing. The two stay separate because only the second path was picked by the user.
void open_file(Files& files, commands::Platform& platform, Call call, Reply reply)
{
    // operator[] on this non-const copy inserts null for a missing key, so leaving out the path
    // means the same as sending null.
    auto const& path = call.args["path"];
    if (!path.is_null()) {
        // The path is copied into the task because call is gone by the time the worker runs.
        platform.executor.post_background([&files, path = path.get<std::string>(), reply] {
            reply(as_json(open_named_drawing(files, path)));
        });
        return;
    }
    platform.dialogs.open_file(drawing_filters(), [&files, &platform, reply](std::optional<std::string> chosen) {
        // Cancelling is answered with null rather than an error, so the caller still gets its
        // reply.
        if (!chosen)
            return reply(Json(nullptr));
        platform.executor.post_background([&files, chosen = *chosen, reply] {
            reply(as_json(open_chosen_drawing(files, chosen)));
        });
    });
}

void save_file(Files& files, commands::Platform& platform, Call call, Reply reply)
{
    // get_ref reaches the string inside the JSON value, so a large drawing is moved out instead of
    // copied.
    auto text = std::move(call.args["text"].get_ref<std::string&>());
    // Checked before either branch, so text over the limit is refused without showing a dialog or
    // queueing work.
    if (auto size = check_text_size(text); size.is_error())
        return reply(size.release_error());
    auto const& path = call.args["path"];
    if (!path.is_null()) {
        // The stamp is read only here; a save through the dialog does not need one.
        platform.executor.post_background([&files, path = path.get<std::string>(), stamp = call.args["stamp"].get<std::string>(), text = std::move(text), reply] {
            reply(as_json(save_open_drawing(files, path, stamp, text)));
        });
        return;
    }
    auto suggested = call.args["name"].get<std::string>();
    // The lambda is mutable so that the text can move on into the worker task. That leaves the
    // callback good for one choice only.
    platform.dialogs.save_file(suggested, {}, [&files, &platform, text = std::move(text), reply](std::optional<std::string> chosen) mutable {
        if (!chosen)
            return reply(Json(nullptr));
        platform.executor.post_background([&files, chosen = *chosen, text = std::move(text), reply] {
            reply(as_json(save_chosen_drawing(files, chosen, text)));
        });
    });
}

void workspace(Files& files, commands::Platform& platform, Call call, Reply reply)
{
    // Copies all three arguments up front, since run may be called long after call is gone. The
    // folder is the only part still open.
    auto run = [&files, action = text_arg(call, "action"), id = text_arg(call, "id"), value = text_arg(call, "value"), reply](std::optional<std::string> chosen) {
        reply(as_json(run_workspace_action(files, action, id, value, chosen)));
    };
    // Only "mount" asks for a folder. The other actions pass nullopt, and so does a cancelled
    // dialog, so run_workspace_action gets "mount" without a folder in that case.
    if (text_arg(call, "action") != "mount") {
        platform.executor.post_background([run] { run(std::nullopt); });
        return;
    }
    // No lock is held while the dialog is open.
    platform.dialogs.pick_folder([&platform, run](std::optional<std::string> chosen) {
        platform.executor.post_background([run, chosen] { run(chosen); });
    });
}

void find_drawings(Files&, commands::Platform& platform, Call call, Reply reply)
{
    // Both arguments are converted while the task is being built, before it is posted. The worker
    // then touches nothing of call.
    platform.executor.post_background([id = text_arg(call, "id"), query = text_arg(call, "query"), reply] {
        reply(as_json(search_drawings(id, query)));
    });
}

// The text argument selects the operation: null reads the draft, an empty string clears it, and
// other text replaces it. Takes no lock itself and relies on being run through draft_slot.
CommandResult recovery(Call const& call)
{
    auto folder = support::application_data_folder();
    if (folder.is_error())
        return folder.release_error();
    auto const& text = call.args["text"];
    if (text.is_null()) {
        auto draft = read_recovery_draft(*folder);
        if (draft.is_error())
            return draft.release_error();
        // No stored draft is a normal answer, sent as null.
        return draft.value() ? Json(*draft.value()) : Json(nullptr);
    }
    auto result = text.get<std::string>().empty() ? clear_recovery_draft(*folder) : write_recovery_draft(*folder, text.get<std::string>());
    if (result.is_error())
        return result.release_error();
    return Json(nullptr);
}

CommandResult reveal_file(Files& files, commands::Opener& opener, Call const& call)
{
    // The path check comes first, and the opener receives the canonical path it returned, not the
    // text from the call.
    auto path = revealable_path(files, text_arg(call, "path"));
    if (path.is_error())
        return path.release_error();
    auto shown = opener.reveal_file(path.value());
    if (shown.is_error())
        return shown.release_error();
    return Json(nullptr);
}

// Taking the queue also empties it, so a second call with nothing queued in between answers an
// empty array.
CommandResult document_open_queue(Files& files)
{
    auto list = Json::array();
    for (auto const& path : files.take_open_queue())
        list.push_back(path_text(path));
    return list;
}

}

void register_file_commands(commands::CommandRegistry& registry, Files& files, commands::Platform& platform, PaperNameRule paper_name_rule)
{
    auto add_async = [&](char const* name, auto body) {
        registry.add_async(name, [&files, &platform, body](Call call, Reply reply) { body(files, platform, std::move(call), std::move(reply)); });
    };
    // The answer is worked out on a worker; the registry's reply marshals it back.
    auto add_on_worker = [&](char const* name, std::function<CommandResult(Call const&)> work) {
        // The handler can run many times, so work is copied into each task, while call and reply
        // belong to one run and are moved.
        registry.add_async(name, [&platform, work = std::move(work)](Call call, Reply reply) {
            platform.executor.post_background([work, call = std::move(call), reply = std::move(reply)] { reply(work(call)); });
        });
    };

    add_async("open_file", open_file);
    add_async("save_file", save_file);
    add_on_worker("save_file_to_path", [&files](Call const& call) {
        return as_json(save_drawing_to_path(files, text_arg(call, "path"), text_arg(call, "text")));
    });
    registry.add("document_open_queue", [&files](Call const&) { return document_open_queue(files); });

    add_async("workspace", workspace);
    add_async("find_drawings", find_drawings);
    add_on_worker("list_folder", [](Call const& call) { return as_json(list_folder(text_arg(call, "path"))); });
    add_on_worker("create_subfolder", [](Call const& call) {
        return as_json(create_subfolder(text_arg(call, "dirPath"), text_arg(call, "name")));
    });
    add_on_worker("create_drawing_in_folder", [&files, paper_name_rule](Call const& call) {
        auto const& background = call.args["background"];
        // The default "paper" passes through the same rule as a name sent by the editor.
        auto paper = paper_name_rule(background.is_null() ? std::string("paper") : background.get<std::string>());
        return as_json(create_drawing_in_folder(files, text_arg(call, "dirPath"), text_arg(call, "name"), paper));
    });
    add_on_worker("rename_drawing", [&files](Call const& call) {
        return as_json(rename_drawing(files, text_arg(call, "path"), text_arg(call, "newName")));
    });
    registry.add("reveal_file", [&files, &platform](Call const& call) { return reveal_file(files, platform.opener, call); });

    // Reads, writes and clears of the one draft slot keep the order the editor sent them in.
    auto draft_slot = support::SerialWork::create([&platform](std::function<void()> work) { platform.executor.post_background(std::move(work)); });
    // add_on_worker would post each call as a separate task, and a clear could then overtake the
    // write sent before it.
    registry.add_async("recovery", [draft_slot](Call call, Reply reply) {
        draft_slot->post([call = std::move(call), reply = std::move(reply)] { reply(recovery(call)); });
    });
    add_on_worker("dropped_image", [&files](Call const& call) { return as_json(dropped_image_data_url(files, text_arg(call, "path"))); });
}

// The event carries no paths; the receiver collects them with document_open_queue. Queueing
// therefore has to come before the event, and no event is sent when no argument was accepted.
void queue_launch_drawings(Files& files, commands::Windows& windows, std::vector<std::string> const& arguments)
{
    if (queue_drawings(files, command_line_drawings(arguments, std::nullopt)))
        windows.emit("main", "document-open", nullptr);
}

void queue_second_launch_drawings(Files& files, commands::Windows& windows, std::vector<std::string> const& arguments,
    std::string const& working_folder)
{
    // Relative arguments belong to the folder of the second launch: "a.json" started in /home/u
    // becomes /home/u/a.json.
    if (queue_drawings(files, command_line_drawings(arguments, std::filesystem::path(working_folder))))
        windows.emit("main", "document-open", nullptr);
    // Runs even when nothing was queued, so a launch without drawings still brings the window
    // forward.
    if (windows.exists("main"))
        windows.present("main");
}

// The event is sent even if every path was refused; its list is then empty, but the drop point is
// still reported.
void deliver_dropped_files(Files& files, commands::Windows& windows, std::vector<std::string> const& paths, double x, double y)
{
    auto accepted = accept_dropped_files(files, paths);
    windows.emit("main", "files-dropped", files_dropped_payload(accepted, x, y));
}

} // namespace quillmark::files
