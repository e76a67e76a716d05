#pragma once

#include "files.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::files {

// Drawings named on a command line (program path first). With `launch_folder`, as for
// a second launch, relative arguments are joined to it; without, they resolve against
// this process's working folder. Keeps canonical existing regular files whose extension
// is quillmark or driftpad, in order; drops everything else silently.
std::vector<std::string> command_line_drawings(std::vector<std::string> const& arguments,
    std::optional<std::filesystem::path> const& launch_folder);

// Authorizes the drawings, then appends them to the open queue (one lock after the
// other). Returns whether any path was queued, i.e. whether to send `document-open`.
bool queue_drawings(Files&, std::vector<std::string> const& paths);

// Dropped paths: canonical existing regular files only (no extension filter), authorized.
std::vector<std::string> accept_dropped_files(Files&, std::vector<std::string> const& paths);

// The `files-dropped` payload: [paths, x, y].
nlohmann::json files_dropped_payload(std::vector<std::string> const& paths, double x, double y);

} // namespace quillmark::files
