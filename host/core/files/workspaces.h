#pragma once

#include "files.h"
#include "projects.h"

#include <optional>
#include <string>

namespace quillmark::files {

// Changes of the project list. Each holds the write lock of `Files` from loading
// projects.json to saving it and returns the whole list afterwards. They block on the
// disk: call them off the UI thread.

// The `workspace` command's actions ("read", "mount", "create", "unmount"). For "mount",
// `chosen_folder` is the pick-folder dialog's answer (nullopt: cancelled), awaited
// before this runs.
Result<ProjectList> run_workspace_action(Files&, std::string const& action, std::string const& id,
    std::string const& value, std::optional<std::string> const& chosen_folder);

// Agent operations (desktop bridge).
// Appends {new UUID, trimmed name, no roots}; "项目名称不能为空" for an empty name.
Result<ProjectList> create_project(Files&, std::string const& name);
// Adds the canonical folder to the project's roots unless an equal root is there.
// "目标路径不是有效目录" / "项目不存在".
Result<ProjectList> link_folder(Files&, std::string const& project_id, std::string const& path);
// Removes the roots equal to `path` as given or in its canonical form. "项目不存在".
Result<ProjectList> unlink_folder(Files&, std::string const& project_id, std::string const& path);

// The list as the pages and the agent see it (members in ascending key order, which is
// also the record's own order).
nlohmann::json to_json(ProjectList const&);

} // namespace quillmark::files
