#pragma once

#include <string>
#include <vector>

namespace quillmark::app {

enum class RunMode { Windowed, McpServer };

// `--mcp` anywhere after the program path, compared exactly, selects the MCP server.
RunMode run_mode_for(std::vector<std::string> const& arguments_after_program);

} // namespace quillmark::app
