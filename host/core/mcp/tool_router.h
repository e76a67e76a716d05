#pragma once

#include "page_forwarder.h"
#include "workspace_service.h"

#include "commands/platform.h"

#include <array>
#include <string>
#include <string_view>

namespace quillmark::mcp {

// The tools the editor page runs; `file_manage` reaches it after the host's own check.
inline constexpr std::array<std::string_view, 10> page_tools {
    "canvas_get_state", "canvas_add_elements", "canvas_update_elements", "canvas_delete_elements",
    "canvas_history", "canvas_set_view", "flowchart_create", "live_list_displays", "live_control",
    "file_manage",
};

// Runs one tool call: the workspace and search tools on the host, everything else
// (after the `file_manage` open check) in the editor page.
class ToolRouter {
public:
    ToolRouter(commands::Platform&, WorkspaceService&, PageForwarder&);

    Result<nlohmann::json> run(std::string const& name, nlohmann::json const& arguments);

private:
    Result<nlohmann::json> workspace_create(nlohmann::json const& arguments);
    Result<nlohmann::json> workspace_link(nlohmann::json const& arguments, bool link);
    Result<nlohmann::json> file_search(nlohmann::json const& arguments);
    Result<nlohmann::json> file_manage(nlohmann::json const& arguments);
    void notify_workspace_updated(nlohmann::json payload);

    commands::Platform& m_platform;
    WorkspaceService& m_workspaces;
    PageForwarder& m_forwarder;
};

} // namespace quillmark::mcp
