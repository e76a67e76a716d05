/*
 * Turns the command line into one run mode and builds the texts for help and version requests.
 * Nothing here prints or exits; the caller gets a value or a string back.
 */
#include "run_mode.h"

#include "config.h"

#include <algorithm>

namespace quillmark::app {

RunMode run_mode_for(std::vector<std::string> const& arguments_after_program)
{
    // A full scan comes first so that position does not matter: `--help --mcp` gives McpServer,
    // though the loop below would have stopped at `--help`.
    bool mcp = std::any_of(arguments_after_program.begin(), arguments_after_program.end(),
        [](auto const& argument) { return argument == "--mcp"; });
    if (mcp)
        return RunMode::McpServer;
    for (auto const& argument : arguments_after_program) {
        if (argument == "--help" || argument == "-h")
            return RunMode::Help;
        if (argument == "--version")
            return RunMode::Version;
    }
    // Drawing paths and unknown options both end up here, as does an empty list.
    return RunMode::Windowed;
}

std::string help_text()
{
    return std::string("Usage: quillmark [DRAWING…]\n"
                       "       quillmark --mcp\n"
                       "\n")
        + product_name + " is a drawing board: sketch, diagram and present on an endless canvas.\n"
        + "Each DRAWING (.quillmark or .driftpad) opens in a tab; when " + product_name + " is already\n"
          "running, the drawings open in its window.\n"
          "\n"
          "Options:\n"
          "  --mcp        serve the Model Context Protocol on standard input and output,\n"
          "               relaying an AI agent's tool calls to the running application\n"
          "  -h, --help   print this help and exit\n"
          "  --version    print the version and exit\n";
}

std::string version_text()
{
    return std::string(product_name) + " " + product_version + "\n";
}

} // namespace quillmark::app
