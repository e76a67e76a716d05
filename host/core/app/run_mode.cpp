#include "run_mode.h"

#include <algorithm>

namespace quillmark::app {

RunMode run_mode_for(std::vector<std::string> const& arguments_after_program)
{
    bool mcp = std::any_of(arguments_after_program.begin(), arguments_after_program.end(),
        [](auto const& argument) { return argument == "--mcp"; });
    return mcp ? RunMode::McpServer : RunMode::Windowed;
}

} // namespace quillmark::app
