/*
 * Converts the project list to and from JSON, loads and stores it in the data folder, and tests
 * whether a path lies under a linked root. Parsing is all or nothing: the first bad record fails
 * the whole list, so a load followed by a store cannot quietly drop a damaged project. Loading
 * takes no lock itself, so a caller that loads, changes and stores must hold one across all three
 * steps or lose another writer's change.
 */
#include "projects.h"

#include "atomic_replace.h"
#include "file_io.h"
#include "paths.h"

#include "support/app_data.h"
#include "support/json_parse.h"

namespace quillmark::files {

namespace {

Result<std::string> text_member(nlohmann::json const& record, char const* key)
{
    auto it = record.find(key);
    if (it == record.end())
        return Error::from(std::string("missing field `") + key + "`");
    if (!it->is_string())
        return Error::from(std::string("invalid type for `") + key + "`: expected a string");
    return it->get<std::string>();
}

// Roots are taken as they stand: duplicates, empty strings and relative paths pass. Members other
// than the three read here are ignored and so do not survive the next store.
Result<Project> project_from_json(nlohmann::json const& record)
{
    if (!record.is_object())
        return Error::from("invalid type: expected a project record");
    Project project;
    project.id = TRY(text_member(record, "id"));
    project.name = TRY(text_member(record, "name"));
    auto roots = record.find("roots");
    if (roots == record.end())
        return Error::from("missing field `roots`");
    if (!roots->is_array())
        return Error::from("invalid type for `roots`: expected an array");
    for (auto const& root : *roots) {
        if (!root.is_string())
            return Error::from("invalid type for `roots`: expected strings");
        project.roots.push_back(root.get<std::string>());
    }
    return project;
}

}

Result<ProjectList> parse_projects(std::string const& text)
{
    nlohmann::json document;
    try {
        // Parse failures arrive as exceptions; catching them here keeps the callers to a single
        // way of failing.
        document = support::parse_json(text);
    } catch (nlohmann::json::exception const& error) {
        return Error::from(error.what());
    }
    if (!document.is_array())
        return Error::from("invalid type: expected a list of projects");
    ProjectList projects;
    for (auto const& record : document)
        projects.push_back(TRY(project_from_json(record)));
    return projects;
}

nlohmann::ordered_json projects_to_json(ProjectList const& projects)
{
    auto list = nlohmann::ordered_json::array();
    for (auto const& project : projects) {
        nlohmann::ordered_json record;
        record["id"] = project.id;
        record["name"] = project.name;
        record["roots"] = project.roots;
        list.push_back(std::move(record));
    }
    return list;
}

std::string serialise_projects(ProjectList const& projects)
{
    return projects_to_json(projects).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<ProjectList> load_projects(std::filesystem::path const& data_folder)
{
    auto text = TRY(read_file_if_exists(data_folder / projects_file_name));
    // Only an absent file gives the default project. A file holding [] loads as an empty list, so
    // callers cannot count on a first element.
    if (!text)
        return ProjectList { Project { default_project_id, default_project_name, {} } };
    return parse_projects(*text);
}

Result<void> store_projects(std::filesystem::path const& data_folder, ProjectList const& projects)
{
    return atomic_replace(data_folder / projects_file_name, serialise_projects(projects));
}

// The root itself counts as inside. With root /home/u/art, the path /home/u/art/a.txt matches and
// /home/u/artwork/a.txt does not, because "artwork" is compared as a whole component.
bool is_inside_roots(ProjectList const& projects, std::filesystem::path const& path)
{
    for (auto const& project : projects) {
        for (auto const& root : project.roots) {
            // An empty root (a hand-edited file) would otherwise contain everything.
            if (!root.empty() && path_starts_with(path, root))
                return true;
        }
    }
    return false;
}

// The path must already be canonical, since linked roots are stored that way and are compared by
// spelling. An unreadable list comes back as an error, not as `false`.
Result<bool> is_inside_workspaces(std::filesystem::path const& canonical_path)
{
    auto folder = TRY(support::application_data_folder());
    auto projects = TRY(load_projects(folder));
    return is_inside_roots(projects, canonical_path);
}

} // namespace quillmark::files
