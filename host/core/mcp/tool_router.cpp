/*
 * Dispatches a tool call by name: workspace and search tools use the workspace service, names in
 * page_tools go to the forwarder, and an unknown name is an error. TRY returns a service failure
 * early, so the main window hears of a workspace change only after the service has made it. The
 * router keeps references, so the platform, service and forwarder must outlive it.
 */
#include "tool_router.h"

#include "support/json_fields.h"

#include <array>
#include <optional>
#include <string_view>

namespace quillmark::mcp {

using Json = nlohmann::json;

namespace {

constexpr std::size_t search_limit = 50;

// A text argument is a JSON string member; anything else counts as missing.
std::optional<std::string> text_argument(Json const& arguments, char const* key)
{
    return support::string_field(arguments, key);
}

}

ToolRouter::ToolRouter(commands::Platform& platform, WorkspaceService& workspaces, PageForwarder& forwarder)
    : m_platform(platform)
    , m_workspaces(workspaces)
    , m_forwarder(forwarder)
{
}

Result<Json> ToolRouter::run(std::string const& name, Json const& arguments)
{
    if (name == "workspace_list") {
        auto projects = TRY(m_workspaces.list_projects());
        return Json { { "projects", std::move(projects) } };
    }
    if (name == "workspace_create")
        return workspace_create(arguments);
    if (name == "workspace_link_folder")
        return workspace_link(arguments, true);
    if (name == "workspace_unlink_folder")
        return workspace_link(arguments, false);
    if (name == "file_search")
        return file_search(arguments);
    if (name == "file_manage")
        return file_manage(arguments);
    // The list also contains file_manage, so its own branch has to stay above this loop; otherwise
    // an open would be forwarded without authorize_drawing.
    for (auto tool : page_tools) {
        if (tool == name)
            return m_forwarder.forward(name, arguments);
    }
    return Error::from("未知工具: " + name);
}

Result<Json> ToolRouter::workspace_create(Json const& arguments)
{
    auto name = text_argument(arguments, "name");
    if (!name)
        return Error::from("缺少 name 参数");
    bool switch_to = support::bool_field(arguments, "switch_to").value_or(true);
    auto projects = TRY(m_workspaces.create_project(*name));
    // The id comes from the back of the list, where the service puts the new project; an empty or
    // non-array list leaves it null.
    Json created_id = nullptr;
    if (projects.is_array() && !projects.empty())
        created_id = projects.back().value("id", Json());
    // Copies created_id, which the return below then moves, so the two must stay in this order.
    // With switch_to false the event carries a null selectProjectId.
    notify_workspace_updated({ { "selectProjectId", switch_to ? created_id : Json() } });
    return Json { { "created_id", std::move(created_id) }, { "projects", std::move(projects) } };
}

Result<Json> ToolRouter::workspace_link(Json const& arguments, bool link)
{
    auto project_id = text_argument(arguments, "project_id").value_or("default");
    auto path = text_argument(arguments, "path");
    if (!path)
        return Error::from("缺少 path 参数");
    auto projects = TRY(link ? m_workspaces.link_folder(project_id, *path) : m_workspaces.unlink_folder(project_id, *path));
    notify_workspace_updated(Json::object());
    return Json {
        { "project_id", project_id },
        { link ? "linked_path" : "unlinked_path", *path },
        { "projects", std::move(projects) },
    };
}

Result<Json> ToolRouter::file_search(Json const& arguments)
{
    auto project_id = text_argument(arguments, "project_id").value_or("default");
    auto query = text_argument(arguments, "query").value_or("");
    auto files = TRY(m_workspaces.search_drawings(project_id, query, search_limit));
    // The cap is applied again here, so the answer holds at most 50 paths whatever the service
    // returns.
    if (files.size() > search_limit)
        files.resize(search_limit);
    return Json { { "project_id", project_id }, { "query", query }, { "files", files } };
}

Result<Json> ToolRouter::file_manage(Json const& arguments)
{
    // A missing action compares unequal to "open", so it goes to the page like the other actions.
    if (text_argument(arguments, "action") == "open") {
        auto path = text_argument(arguments, "path");
        if (!path)
            return Error::from("open 操作必须提供 path 参数");
        TRY(m_workspaces.authorize_drawing(*path));
    }
    return m_forwarder.forward("file_manage", arguments);
}

void ToolRouter::notify_workspace_updated(Json payload)
{
    // The task owns its payload but only refers to the windows object, which must still exist when
    // the task runs.
    m_platform.executor.post_ui([&windows = m_platform.windows, payload = std::move(payload)] {
        windows.emit("main", "mcp-workspace-updated", payload);
    });
}

} // namespace quillmark::mcp
