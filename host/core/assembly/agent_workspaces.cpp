/*
 * Forwards each agent request to the matching file service and hands back its result, as JSON for
 * the project calls. A service error returns early through TRY, before any conversion.
 */
#include "agent_workspaces.h"

#include "files/drawing_search.h"
#include "files/drawing_store.h"
#include "files/workspaces.h"

namespace quillmark {

Result<nlohmann::json> AgentWorkspaces::list_projects()
{
    // Listing is the general workspace action run with "read" and empty remaining arguments.
    return files::to_json(TRY(files::run_workspace_action(m_files, "read", {}, {}, std::nullopt)));
}

Result<nlohmann::json> AgentWorkspaces::create_project(std::string const& name)
{
    return files::to_json(TRY(files::create_project(m_files, name)));
}

Result<nlohmann::json> AgentWorkspaces::link_folder(std::string const& project_id, std::string const& path)
{
    return files::to_json(TRY(files::link_folder(m_files, project_id, path)));
}

Result<nlohmann::json> AgentWorkspaces::unlink_folder(std::string const& project_id, std::string const& path)
{
    return files::to_json(TRY(files::unlink_folder(m_files, project_id, path)));
}

Result<std::vector<std::string>> AgentWorkspaces::search_drawings(std::string const& project_id, std::string const& query, std::size_t limit)
{
    auto found = TRY(files::search_drawings(project_id, query));
    // The cut comes after the full search: 50 matches with a limit of 20 leave the first 20, and a
    // limit of 0 leaves none.
    if (found.size() > limit)
        found.resize(limit);
    return found;
}

Result<std::string> AgentWorkspaces::authorize_drawing(std::string const& path)
{
    return files::authorize_for_agent(m_files, path);
}

} // namespace quillmark
