#pragma once

#include "support/result.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace quillmark::mcp {

// DRIFTPAD_MCP_BRIDGE when set and not blank (its whole value), else the application
// data folder's bridge file.
Result<std::filesystem::path> bridge_file_path();

// Posts a `tools/call` with these params to the desktop bridge named in the bridge
// file and returns the bridge's `result` (the tool result envelope) unchanged. The
// file is read afresh every call so the desktop may come and go.
Result<nlohmann::json> call_bridge_tool(nlohmann::json const& params);
Result<nlohmann::json> call_bridge_tool(std::filesystem::path const& bridge_file, nlohmann::json const& params);

} // namespace quillmark::mcp
