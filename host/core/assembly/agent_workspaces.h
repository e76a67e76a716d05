/*
 * Declares the adapter that lets the MCP side reach the file services through the WorkspaceService
 * interface. Its only state is a reference to the Files object that Host also gives to the file
 * commands.
 */
#pragma once

#include "files/files.h"
#include "mcp/workspace_service.h"

namespace quillmark {

// The agent's workspace tools over the host's file services.
class AgentWorkspaces final : public mcp::WorkspaceService {
public:
    explicit AgentWorkspaces(files::Files& files)
        : m_files(files)
    {
    }

    Result<nlohmann::json> list_projects() override;
    Result<nlohmann::json> create_project(std::string const& name) override;
    Result<nlohmann::json> link_folder(std::string const& project_id, std::string const& path) override;
    Result<nlohmann::json> unlink_folder(std::string const& project_id, std::string const& path) override;
    Result<std::vector<std::string>> search_drawings(std::string const& project_id, std::string const& query, std::size_t limit) override;
    Result<std::string> authorize_drawing(std::string const& path) override;

private:
    // Not owned: the Files object must outlive this one, which Host ensures by declaring it first.
    files::Files& m_files;
};

} // namespace quillmark
