#pragma once

#include "support/result.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace quillmark::files {

// A workspace: a named list of linked folders (canonical paths, no two equal).
struct Project {
    std::string id;
    std::string name;
    std::vector<std::string> roots;

    bool operator==(Project const&) const = default;
};

using ProjectList = std::vector<Project>;

inline constexpr char const* projects_file_name = "projects.json";
inline constexpr char const* default_project_id = "default";
inline constexpr char const* default_project_name = "我的工作区";

// Missing file → the single default project; nothing is written. A file that is not a
// valid list fails with the reader's message and stays as it is.
Result<ProjectList> load_projects(std::filesystem::path const& data_folder);
// Compact JSON through the atomic replace. Callers hold the write lock of `Files`.
Result<void> store_projects(std::filesystem::path const& data_folder, ProjectList const&);

std::string serialise_projects(ProjectList const&);
Result<ProjectList> parse_projects(std::string const& text);
nlohmann::ordered_json projects_to_json(ProjectList const&);

// Some root of some project is a prefix of `path`, component by component.
bool is_inside_roots(ProjectList const&, std::filesystem::path const& path);

// Loads the list from the application data folder (no lock) and tests containment.
Result<bool> is_inside_workspaces(std::filesystem::path const& canonical_path);

} // namespace quillmark::files
