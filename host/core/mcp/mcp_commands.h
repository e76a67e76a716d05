#pragma once

#include "mcp_bridge.h"

#include "commands/command_registry.h"

#include <optional>
#include <string>

namespace quillmark::mcp {

// `mcp_status` result; the snippet is what an MCP client needs to start this binary.
nlohmann::json mcp_status_record(bool running, std::optional<std::uint16_t> port,
    std::optional<std::string> const& bridge_path, std::optional<std::string> const& binary_path);

// Full path of the running executable, when the system tells it.
std::optional<std::string> executable_path();

// `mcp_status` and `mcp_reply` (arguments and caller already checked by the registry).
void register_mcp_commands(commands::CommandRegistry&, McpBridge&);

} // namespace quillmark::mcp
