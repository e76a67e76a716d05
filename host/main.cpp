#include "app/run_mode.h"
#include "mcp/stdio_server.h"
#include "shell/application.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (quillmark::app::run_mode_for(arguments) == quillmark::app::RunMode::McpServer) {
        std::ios::sync_with_stdio(false);
        return quillmark::mcp::run_stdio_server(std::cin, std::cout);
    }
    return quillmark::shell::run_application(argc, argv);
}
