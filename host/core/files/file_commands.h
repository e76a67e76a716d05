#pragma once

#include "files.h"

#include "../app/command_registry.h"

#include <functional>
#include <string>
#include <vector>

namespace quillmark::files {

// One host command of this folder: exactly one of the handlers is set. The assembly
// registers them; the registry has already checked the arguments and the caller.
struct FileCommand {
    std::string name;
    app::SyncHandler sync;
    app::AsyncHandler async;
};

// The paper-name rule of the settings, applied to the background of new drawings.
using PaperNameRule = std::function<std::string(std::string const&)>;

// `files` and `platform` must outlive every command, background work included.
std::vector<FileCommand> file_commands(Files&, app::Platform&, PaperNameRule);

// Command-line drawings of this process: queued, then `document-open` to `main`.
void queue_launch_drawings(Files&, app::Windows&, std::vector<std::string> const& arguments);
// A second launch: the same with its own working folder, then `main` to the front.
void queue_second_launch_drawings(Files&, app::Windows&, std::vector<std::string> const& arguments,
    std::string const& working_folder);
// A drop on `main`, the point already in logical pixels.
void deliver_dropped_files(Files&, app::Windows&, std::vector<std::string> const& paths, double x, double y);

} // namespace quillmark::files
