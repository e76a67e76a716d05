#pragma once

#include "support/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace quillmark::mcp {

// The workspace store and file authorization as the host-run tools need them. Project
// lists are JSON lists of {id, name, roots}; failures carry the store's own message.
// Implemented over the file services in the assembly.
class WorkspaceService {
public:
    virtual ~WorkspaceService() = default;
    virtual Result<nlohmann::json> list_projects() = 0;
    // The updated list, the new project last.
    virtual Result<nlohmann::json> create_project(std::string const& name) = 0;
    virtual Result<nlohmann::json> link_folder(std::string const& project_id, std::string const& path) = 0;
    virtual Result<nlohmann::json> unlink_folder(std::string const& project_id, std::string const& path) = 0;
    virtual Result<std::vector<std::string>> search_drawings(std::string const& project_id, std::string const& query, std::size_t limit) = 0;
    // Canonicalizes, requires a drawing extension and lets the editor open it.
    virtual Result<std::string> authorize_drawing(std::string const& path) = 0;
};

} // namespace quillmark::mcp
