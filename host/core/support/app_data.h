#pragma once

#include "result.h"

#include <filesystem>

namespace quillmark::support {

// Names the per-user folder under the configuration root.
inline constexpr char const* application_identifier = "app.quillmark.desktop";

// $APPDATA when set and not empty, else $XDG_CONFIG_HOME, else ~/.config; joined with
// the application identifier. The MCP server resolves it the same way.
Result<std::filesystem::path> application_data_root();

// The folder above, created with all missing parents.
Result<std::filesystem::path> application_data_folder();

} // namespace quillmark::support
