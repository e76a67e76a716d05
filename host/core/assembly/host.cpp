/*
 * Builds the application core and routes the shell's events into it. create wires the objects
 * together and fills the command registry; setup then queues the launch drawings and starts the
 * MCP bridge, and on_exit stops it. The other event handlers are thin and pass their data on to
 * the file, menu or presentation code.
 */
#include "host.h"

#include "app/app_commands.h"
#include "app/menu.h"
#include "present/present_commands.h"
#include "app/settings.h"
#include "files/file_commands.h"
#include "export/export_saving.h"
#include "agent_workspaces.h"
#include "mcp/mcp_commands.h"

#include <iostream>

namespace quillmark {

// Members are built in declaration order, so m_files exists before the workspaces take a reference
// to it, and the workspaces before the bridge does. Destruction runs in reverse, bridge first.
Host::Host(commands::Platform& platform)
    : m_platform(platform)
    , m_presentation(std::make_unique<present::Presentation>(platform))
    , m_agent_workspaces(std::make_unique<AgentWorkspaces>(m_files))
    , m_mcp_bridge(std::make_unique<mcp::McpBridge>(platform, *m_agent_workspaces))
{
}

Host::~Host() = default;

std::unique_ptr<Host> Host::create(commands::Platform& platform)
{
    // make_unique cannot reach the private constructor. On the heap, the host keeps its members at
    // fixed addresses for the references handed out below.
    auto host = std::unique_ptr<Host>(new Host(platform));
    app::register_app_commands(host->m_registry, platform);
    present::register_presentation_commands(host->m_registry, *host->m_presentation);
    files::register_file_commands(host->m_registry, host->m_files, platform, app::paper_name_rule);
    exporting::register_export_commands(host->m_registry, platform);
    mcp::register_mcp_commands(host->m_registry, *host->m_mcp_bridge);
    return host;
}

void Host::setup(std::vector<std::string> const& arguments, std::string const& working_folder)
{
    // The first launch's relative arguments resolve against this process's own folder.
    (void)working_folder;
    files::queue_launch_drawings(m_files, m_platform.windows, arguments);
    // Agent control is optional: the application runs on without it.
    if (auto started = m_mcp_bridge->start(); started.is_error())
        std::cerr << "[Quillmark MCP] " << started.error().message << std::endl;
}

void Host::on_second_launch(std::vector<std::string> const& arguments, std::string const& working_folder)
{
    files::queue_second_launch_drawings(m_files, m_platform.windows, arguments, working_folder);
}

void Host::on_window_destroyed(std::string const& label)
{
    // Only the audience window's end is announced to the main page; other labels are ignored.
    if (label == "audience")
        m_platform.windows.emit("main", "audience-closed", nullptr);
}

void Host::on_files_dropped(std::vector<std::string> const& paths, double x, double y)
{
    files::deliver_dropped_files(m_files, m_platform.windows, paths, x, y);
}

void Host::on_menu_item(std::string const& id)
{
    app::handle_menu_item(id, m_platform);
}

void Host::set_viewer_assets(present::ViewerAssets assets)
{
    m_presentation->set_viewer_assets(std::move(assets));
}

void Host::on_exit()
{
    m_mcp_bridge->stop();
}

} // namespace quillmark
