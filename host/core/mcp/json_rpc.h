#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::mcp {

// Runs a `tools/call` (its params) and gives the tool result envelope; failures are
// envelopes with isError, never protocol errors.
using ToolCaller = std::function<nlohmann::json(nlohmann::json const& params)>;

// One input line of the stdio transport to its response line (compact JSON, sorted
// keys, no line end), or nothing for blank lines and notifications.
std::optional<std::string> answer_line(std::string_view line, ToolCaller const&);

} // namespace quillmark::mcp
