/*
 * Carries out the user's and the agent's changes to the project list. Each change is a small
 * function handed to change_projects, which loads the list, applies the function and saves under
 * one lock, then returns the new list. Work that does not need the list, such as trimming a name
 * or resolving a linked path, is mostly done before the lock is taken.
 */
#include "workspaces.h"

#include "file_io.h"
#include "paths.h"

#include "support/app_data.h"
#include "support/crypto.h"
#include "support/utf8.h"

#include <algorithm>
#include <functional>

namespace quillmark::files {

using support::trim_white_space;

namespace {

// Load, change, save under the write lock; a failed change or save discards the list.
Result<ProjectList> change_projects(Files& files, std::function<Result<void>(ProjectList&)> const& change)
{
    auto folder = TRY(support::application_data_folder());
    auto lock = files.lock_writes();
    auto projects = TRY(load_projects(folder));
    // An error from `change` returns here, before the store, so the file keeps its old content
    // even if the list in memory was partly altered.
    TRY(change(projects));
    TRY(store_projects(folder, projects));
    return projects;
}

void add_root(Project& project, std::string const& root)
{
    // same_path ignores a trailing separator, so /a/b/ is not added beside /a/b.
    bool present = std::any_of(project.roots.begin(), project.roots.end(), [&](auto const& existing) { return same_path(existing, root); });
    if (!present)
        project.roots.push_back(root);
}

void remove_roots(Project& project, std::function<bool(std::string const&)> const& matches)
{
    std::erase_if(project.roots, matches);
}

// The pointer leads into the vector, so it is valid only until a project is added or removed. If
// ids repeat, the first project wins.
Project* find_project(ProjectList& projects, std::string const& id)
{
    auto it = std::find_if(projects.begin(), projects.end(), [&](auto const& project) { return project.id == id; });
    return it == projects.end() ? nullptr : &*it;
}

Project new_project(std::string name)
{
    return Project { support::uuid_v4(), std::move(name), {} };
}

}

// Which arguments matter depends on the action: "mount" uses `id` and `chosen_folder`, "create"
// and "unmount" use only `value`, and "read" uses none of them.
Result<ProjectList> run_workspace_action(Files& files, std::string const& action, std::string const& id,
    std::string const& value, std::optional<std::string> const& chosen_folder)
{
    if (action == "read") {
        auto folder = TRY(support::application_data_folder());
        // Reading takes the write lock too, so it cannot run in the middle of another caller's
        // load and save.
        auto lock = files.lock_writes();
        return load_projects(folder);
    }
    if (action == "mount") {
        return change_projects(files, [&](ProjectList& projects) -> Result<void> {
            if (projects.empty())
                return Error::from("目录列表初始化失败");
            Project* target = find_project(projects, id);
            // An unknown id falls back to the first project. The emptiness check above is what
            // makes front() valid.
            if (!target)
                target = &projects.front();
            // A cancelled dialog is a success with nothing added. The list is still saved, so this
            // can create the file when only the default project existed in memory.
            if (!chosen_folder)
                return {};
            auto canonical = TRY(canonicalize(*chosen_folder));
            add_root(*target, path_text(canonical));
            return {};
        });
    }
    if (action == "create") {
        auto name = trim_white_space(value);
        if (name.empty())
            return Error::from("操作无效");
        return change_projects(files, [&](ProjectList& projects) -> Result<void> {
            projects.push_back(new_project(name));
            return {};
        });
    }
    if (action == "unmount") {
        return change_projects(files, [&](ProjectList& projects) -> Result<void> {
            // Unlike unlink_folder, this looks through every project and compares `value` only as
            // given, without resolving links. No match is still a success.
            for (auto& project : projects)
                remove_roots(project, [&](std::string const& root) { return same_path(root, value); });
            return {};
        });
    }
    return Error::from("操作无效");
}

Result<ProjectList> create_project(Files& files, std::string const& name)
{
    auto trimmed = trim_white_space(name);
    if (trimmed.empty())
        return Error::from("项目名称不能为空");
    return change_projects(files, [&](ProjectList& projects) -> Result<void> {
        projects.push_back(new_project(trimmed));
        return {};
    });
}

Result<ProjectList> link_folder(Files& files, std::string const& project_id, std::string const& path)
{
    auto canonical = TRY(canonicalize(path));
    // canonicalize also accepts ordinary files, so being a folder has to be checked separately.
    if (!is_existing_folder(canonical))
        return Error::from("目标路径不是有效目录");
    return change_projects(files, [&](ProjectList& projects) -> Result<void> {
        Project* project = find_project(projects, project_id);
        if (!project)
            return Error::from("项目不存在");
        add_root(*project, path_text(canonical));
        return {};
    });
}

Result<ProjectList> unlink_folder(Files& files, std::string const& project_id, std::string const& path)
{
    // The error is kept instead of returned: a folder deleted from the disk has no canonical form
    // but must still be removable by its stored text. If /home/u/a is a link to the stored root
    // /home/u/art, the given text does not match but the canonical form does.
    auto canonical = canonicalize(path);
    return change_projects(files, [&](ProjectList& projects) -> Result<void> {
        Project* project = find_project(projects, project_id);
        if (!project)
            return Error::from("项目不存在");
        remove_roots(*project, [&](std::string const& root) {
            return same_path(root, path) || (!canonical.is_error() && same_path(root, *canonical));
        });
        return {};
    });
}

nlohmann::json to_json(ProjectList const& projects)
{
    auto list = nlohmann::json::array();
    for (auto const& project : projects)
        list.push_back({ { "id", project.id }, { "name", project.name }, { "roots", project.roots } });
    return list;
}

} // namespace quillmark::files
