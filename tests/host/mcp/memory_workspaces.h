#pragma once

// The host-run tools' view of the workspace store, kept in memory, with the open
// check done by the real file services.

#include "files/drawing_store.h"
#include "files/files.h"
#include "mcp/workspace_service.h"

#include <mutex>

namespace quillmark::testing {

class MemoryWorkspaces final : public mcp::WorkspaceService {
public:
    Result<nlohmann::json> list_projects() override
    {
        std::lock_guard lock(m_mutex);
        return m_projects;
    }
    Result<nlohmann::json> create_project(std::string const& name) override
    {
        std::lock_guard lock(m_mutex);
        if (name.find_first_not_of(' ') == std::string::npos)
            return Error::from("项目名称不能为空");
        m_projects.push_back({ { "id", "p" + std::to_string(m_projects.size()) }, { "name", name }, { "roots", nlohmann::json::array() } });
        return m_projects;
    }
    Result<nlohmann::json> link_folder(std::string const& project_id, std::string const& path) override
    {
        std::lock_guard lock(m_mutex);
        links.emplace_back(project_id, path);
        for (auto& project : m_projects) {
            if (project["id"] == project_id) {
                project["roots"].push_back(path);
                return m_projects;
            }
        }
        return Error::from("项目不存在");
    }
    Result<nlohmann::json> unlink_folder(std::string const& project_id, std::string const&) override
    {
        std::lock_guard lock(m_mutex);
        for (auto& project : m_projects) {
            if (project["id"] == project_id) {
                project["roots"] = nlohmann::json::array();
                return m_projects;
            }
        }
        return Error::from("项目不存在");
    }
    Result<std::vector<std::string>> search_drawings(std::string const& project_id, std::string const& query, std::size_t limit) override
    {
        std::lock_guard lock(m_mutex);
        searches.push_back({ project_id, query, limit });
        return std::vector<std::string>(found_count, "/drawings/a.quillmark");
    }
    Result<std::string> authorize_drawing(std::string const& path) override
    {
        return files::authorize_for_agent(files, path);
    }

    struct Search {
        std::string project_id;
        std::string query;
        std::size_t limit;
    };
    files::Files files;
    std::size_t found_count { 0 };
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<Search> searches;

private:
    std::mutex m_mutex;
    nlohmann::json m_projects = nlohmann::json::array({ { { "id", "default" }, { "name", "我的工作区" }, { "roots", nlohmann::json::array() } } });
};

} // namespace quillmark::testing
