/*
 * Filters paths from the command line and from drops down to existing files in canonical form, and
 * authorizes them. Launch drawings also join the open queue for the editor to collect, while
 * dropped files go straight back to the caller. Paths that fail a check are left out without an
 * error.
 */
#include "open_queue.h"

#include "drawing_names.h"
#include "file_io.h"
#include "paths.h"

namespace quillmark::files {

std::vector<std::string> command_line_drawings(std::vector<std::string> const& arguments,
    std::optional<std::filesystem::path> const& launch_folder)
{
    std::vector<std::string> accepted;
    // Starts at 1 because argument 0 is the program itself.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::filesystem::path argument(arguments[i]);
        if (argument.empty())
            continue;
        if (launch_folder)
            argument = *launch_folder / argument; // an absolute argument replaces the folder
        auto canonical = canonicalize(argument);
        if (canonical.is_error())
            continue;
        if (is_existing_file(*canonical) && is_launchable_drawing(*canonical))
            accepted.push_back(canonical->native());
    }
    return accepted;
}

bool queue_drawings(Files& files, std::vector<std::string> const& paths)
{
    if (paths.empty())
        return false;
    // Authorizing comes first, so a path taken from the queue is already cleared for opening.
    files.authorize(paths);
    files.enqueue(paths);
    return true;
}

std::vector<std::string> accept_dropped_files(Files& files, std::vector<std::string> const& paths)
{
    std::vector<std::string> accepted;
    for (auto const& dropped : paths) {
        auto canonical = canonicalize(dropped);
        // Any regular file passes, not only drawings, so pictures can be dropped too.
        if (canonical.is_error() || !is_existing_file(*canonical))
            continue;
        accepted.push_back(canonical->native());
    }
    files.authorize(accepted);
    return accepted;
}

nlohmann::json files_dropped_payload(std::vector<std::string> const& paths, double x, double y)
{
    auto list = nlohmann::json::array();
    for (auto const& path : paths)
        list.push_back(path_text(path));
    // Two paths dropped at 10, 20 give [[a, b], 10.0, 20.0].
    return nlohmann::json::array({ std::move(list), x, y });
}

} // namespace quillmark::files
