#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace quillmark::mcp {

// The fifteen tools an agent sees, as one JSON text served unchanged by the stdio
// server and the desktop bridge.
std::string_view tool_catalogue_text();

// The catalogue parsed afresh (the text is valid JSON by construction).
nlohmann::json tool_catalogue();

} // namespace quillmark::mcp
