/*
 * Chooses from the arguments whether to serve MCP over standard input and output, print help or
 * version text, or open the window, and returns that branch's exit status.
 */
#include "app/run_mode.h"
#include "mcp/stdio_server.h"
#include "shell/application.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Drops the program path; with argc 0 the range is empty.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    switch (quillmark::app::run_mode_for(arguments)) {
    case quillmark::app::RunMode::McpServer:
        // Has to come before the first use of the standard streams.
        std::ios::sync_with_stdio(false);
        return quillmark::mcp::run_stdio_server(std::cin, std::cout);
    case quillmark::app::RunMode::Help:
        std::cout << quillmark::app::help_text();
        return 0;
    case quillmark::app::RunMode::Version:
        std::cout << quillmark::app::version_text();
        return 0;
    case quillmark::app::RunMode::Windowed:
        break;
    }
    return quillmark::shell::run_application(argc, argv);
}
