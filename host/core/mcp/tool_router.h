#pragma once

#include "page_forwarder.h"
#include "workspace_service.h"

#include "app/platform.h"

#include <string>

namespace quillmark::mcp {

// Runs one tool call: the workspace and search tools on the host, everything else
// (after the `file_manage` open check) in the editor page.
class ToolRouter {
public:
    ToolRouter(app::Platform&, WorkspaceService&, PageForwarder&);

    Result<nlohmann::json> run(std::string const& name, nlohmann::json const& arguments);

private:
    Result<nlohmann::json> workspace_create(nlohmann::json const& arguments);
    Result<nlohmann::json> workspace_link(nlohmann::json const& arguments, bool link);
    Result<nlohmann::json> file_search(nlohmann::json const& arguments);
    Result<nlohmann::json> file_manage(nlohmann::json const& arguments);
    void notify_workspace_updated(nlohmann::json payload);

    app::Platform& m_platform;
    WorkspaceService& m_workspaces;
    PageForwarder& m_forwarder;
};

} // namespace quillmark::mcp
