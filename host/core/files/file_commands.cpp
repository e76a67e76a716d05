#include "file_commands.h"

#include "drawing_store.h"
#include "open_queue.h"
#include "paths.h"

namespace quillmark::files {

namespace {

using app::Call;
using app::CommandResult;
using app::Json;
using app::Reply;

template<typename T>
CommandResult as_json(Result<T> result)
{
    if (result.is_error())
        return result.release_error();
    return Json(to_json(result.value()));
}

std::vector<app::FileFilter> drawing_filters()
{
    return { app::FileFilter { "Quillmark", { "quillmark", "driftpad", "json" } } };
}

void open_file(Files& files, app::Platform& platform, Call const& call, Reply reply)
{
    auto const& path = call.args["path"];
    if (!path.is_null()) {
        platform.executor.post_background([&files, path = path.get<std::string>(), reply] {
            reply(as_json(open_named_drawing(files, path)));
        });
        return;
    }
    platform.dialogs.open_file(drawing_filters(), [&files, &platform, reply](std::optional<std::string> chosen) {
        if (!chosen)
            return reply(Json(nullptr));
        platform.executor.post_background([&files, chosen = *chosen, reply] {
            reply(as_json(open_chosen_drawing(files, chosen)));
        });
    });
}

void save_file(Files& files, app::Platform& platform, Call const& call, Reply reply)
{
    auto text = call.args["text"].get<std::string>();
    if (auto size = check_text_size(text); size.is_error())
        return reply(size.release_error());
    auto const& path = call.args["path"];
    if (!path.is_null()) {
        platform.executor.post_background([&files, path = path.get<std::string>(), stamp = call.args["stamp"].get<std::string>(), text = std::move(text), reply] {
            reply(as_json(save_open_drawing(files, path, stamp, text)));
        });
        return;
    }
    auto suggested = call.args["name"].get<std::string>();
    platform.dialogs.save_file(suggested, {}, [&files, &platform, text = std::move(text), reply](std::optional<std::string> chosen) mutable {
        if (!chosen)
            return reply(Json(nullptr));
        platform.executor.post_background([&files, chosen = *chosen, text = std::move(text), reply] {
            reply(as_json(save_chosen_drawing(files, chosen, text)));
        });
    });
}

CommandResult save_file_to_path(Files& files, Call const& call)
{
    return as_json(save_drawing_to_path(files, call.args["path"].get<std::string>(), call.args["text"].get<std::string>()));
}

CommandResult document_open_queue(Files& files)
{
    auto list = Json::array();
    for (auto const& path : files.take_open_queue())
        list.push_back(path_text(path));
    return list;
}

}

std::vector<FileCommand> file_commands(Files& files, app::Platform& platform, PaperNameRule paper_name_rule)
{
    (void)paper_name_rule;
    std::vector<FileCommand> commands;
    auto add_async = [&](char const* name, auto body) {
        commands.push_back({ name, {}, [&files, &platform, body](Call const& call, Reply reply) { body(files, platform, call, std::move(reply)); } });
    };
    auto add_sync = [&](char const* name, app::SyncHandler handler) {
        commands.push_back({ name, std::move(handler), {} });
    };

    add_async("open_file", open_file);
    add_async("save_file", save_file);
    add_sync("save_file_to_path", [&files](Call const& call) { return save_file_to_path(files, call); });
    add_sync("document_open_queue", [&files](Call const&) { return document_open_queue(files); });
    return commands;
}

void queue_launch_drawings(Files& files, app::Windows& windows, std::vector<std::string> const& arguments)
{
    if (queue_drawings(files, command_line_drawings(arguments, std::nullopt)))
        windows.emit("main", "document-open", nullptr);
}

void queue_second_launch_drawings(Files& files, app::Windows& windows, std::vector<std::string> const& arguments,
    std::string const& working_folder)
{
    if (queue_drawings(files, command_line_drawings(arguments, std::filesystem::path(working_folder))))
        windows.emit("main", "document-open", nullptr);
    if (windows.exists("main"))
        windows.present("main");
}

void deliver_dropped_files(Files& files, app::Windows& windows, std::vector<std::string> const& paths, double x, double y)
{
    auto accepted = accept_dropped_files(files, paths);
    windows.emit("main", "files-dropped", files_dropped_payload(accepted, x, y));
}

} // namespace quillmark::files
