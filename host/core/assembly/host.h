#pragma once

#include "commands/command_registry.h"
#include "commands/platform.h"
#include "present/presentation.h"
#include "files/files.h"
#include "mcp/mcp_bridge.h"

#include <memory>
#include <string>
#include <vector>

namespace quillmark {

// The windowed application's core: managed state, the command registry and the
// handlers the shell forwards its events to. Everything runs on the UI thread unless
// a command says otherwise.
class Host {
public:
    static std::unique_ptr<Host> create(commands::Platform&);
    ~Host();

    commands::CommandRegistry const& registry() const { return m_registry; }
    files::Files& files() { return m_files; }

    // Argument lists start with the program path.
    // Once, after the main window exists: queue command-line drawings, start the bridge.
    void setup(std::vector<std::string> const& arguments, std::string const& working_folder);
    void on_second_launch(std::vector<std::string> const& arguments, std::string const& working_folder);
    void on_window_destroyed(std::string const& label);
    // Paths as dropped; the point in logical pixels of the main window.
    void on_files_dropped(std::vector<std::string> const& paths, double x, double y);
    void on_menu_item(std::string const& id);
    void on_exit();

    // The built viewer page the LAN server hands to browsers.
    void set_viewer_assets(present::ViewerAssets);

private:
    explicit Host(commands::Platform&);

    commands::Platform& m_platform;
    commands::CommandRegistry m_registry;
    std::unique_ptr<present::Presentation> m_presentation;
    files::Files m_files;
    // After m_files: the bridge's workers use it until the bridge stops.
    std::unique_ptr<mcp::WorkspaceService> m_agent_workspaces;
    std::unique_ptr<mcp::McpBridge> m_mcp_bridge;
};

} // namespace quillmark
