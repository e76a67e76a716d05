#pragma once

#include "files.h"

#include "commands/command_registry.h"

#include <functional>
#include <string>
#include <vector>

namespace quillmark::files {

// The paper-name rule of the settings, applied to the background of new drawings.
using PaperNameRule = std::function<std::string(std::string const&)>;

// Every command of this folder answers from a worker thread: disk work never runs on
// the UI thread. `files` and `platform` must outlive the registry and its background work.
void register_file_commands(commands::CommandRegistry&, Files&, commands::Platform&, PaperNameRule);

// Command-line drawings of this process: queued, then `document-open` to `main`.
void queue_launch_drawings(Files&, commands::Windows&, std::vector<std::string> const& arguments);
// A second launch: the same with its own working folder, then `main` to the front.
void queue_second_launch_drawings(Files&, commands::Windows&, std::vector<std::string> const& arguments,
    std::string const& working_folder);
// A drop on `main`, the point already in logical pixels.
void deliver_dropped_files(Files&, commands::Windows&, std::vector<std::string> const& paths, double x, double y);

} // namespace quillmark::files
