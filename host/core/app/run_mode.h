#pragma once

#include <string>
#include <vector>

namespace quillmark::app {

enum class RunMode { Windowed, McpServer, Help, Version };

// `--mcp` anywhere after the program path, compared exactly, selects the MCP server
// and outranks everything else. Otherwise the first `--help`, `-h` or `--version`
// asks for text on standard output and nothing else.
RunMode run_mode_for(std::vector<std::string> const& arguments_after_program);

// What `--help` and `--version` print.
std::string help_text();
std::string version_text();

} // namespace quillmark::app
