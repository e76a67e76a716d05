#pragma once

#include "support/result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quillmark::mcp {

using Json = nlohmann::json;

// The MCP `tools/call` result for a tool's outcome. Members go in ascending key order
// (nlohmann::json keeps objects sorted), the text item pretty-printed with two spaces.
Json tool_result_envelope(Result<Json> outcome);

Json tool_success_envelope(Json value);
Json tool_error_envelope(std::string const& message);

} // namespace quillmark::mcp
