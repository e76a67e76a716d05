/*
 * Finds drawings by file name below the roots of one project or of every project. search_drawings
 * selects the roots and prepares the query, then walk_for_drawings takes folders from the front of
 * a queue and adds their subfolders at the back. The walk lower-cases file names but not the
 * needle, so its caller must pass one already in lower case.
 */
#include "drawing_search.h"

#include "drawing_names.h"
#include "folder_entries.h"
#include "paths.h"

#include "support/app_data.h"
#include "support/utf8.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

namespace quillmark::files {

using support::unicode_lower;
using support::trim_white_space;

namespace {

// The same folder reached through overlapping roots, with or without a trailing separator.
std::string visit_key(std::filesystem::path const& folder)
{
    auto key = folder.lexically_normal();
    // "/a/b/" keeps its final slash when normalised and has no file name, so its parent "/a/b"
    // becomes the key. The root "/" has no relative part and stays as it is.
    if (!key.has_filename() && key.has_relative_path())
        key = key.parent_path();
    return key.native();
}

}

std::vector<std::string> walk_for_drawings(std::vector<std::filesystem::path> const& starts, std::string const& needle)
{
    std::deque<std::filesystem::path> queue(starts.begin(), starts.end());
    std::unordered_set<std::string> visited;
    std::vector<std::filesystem::path> matches;

    while (!queue.empty()) {
        auto folder = std::move(queue.front());
        queue.pop_front();
        // The insert fails for a key already present, so a root nested inside another root does
        // not yield its drawings twice.
        if (!visited.insert(visit_key(folder)).second)
            continue;
        // Carries the stop out of the callback, so that the queue is abandoned along with the
        // current folder.
        bool full = false;
        (void)read_folder(folder, [&](FolderEntry const& entry) {
            // Hidden folders are skipped like hidden files, so nothing below one is found unless
            // it lies under a start of its own.
            if (entry.name.starts_with('.'))
                return true;
            if (entry.kind == EntryKind::Folder) {
                queue.push_back(folder / entry.name);
                return true;
            }
            if (entry.kind != EntryKind::File || !is_drawing(entry.name))
                return true;
            // An empty needle occurs in every name, so a blank query lists drawings up to the
            // limit.
            if (unicode_lower(entry.name).find(needle) == std::string::npos)
                return true;
            matches.push_back(folder / entry.name);
            full = matches.size() == drawing_search_limit;
            return !full;
        });
        if (full)
            break;
    }

    // Comparing paths puts "a/z.json" before "a b/c.json"; comparing plain strings would reverse
    // them, because a space sorts before a slash.
    if (matches.size() < drawing_search_limit)
        std::sort(matches.begin(), matches.end(), [](auto const& a, auto const& b) { return a.compare(b) < 0; });
    std::vector<std::string> paths;
    paths.reserve(matches.size());
    for (auto const& match : matches)
        paths.push_back(path_text(match));
    return paths;
}

Result<std::vector<std::string>> search_drawings(std::string const& project_id, std::string const& query)
{
    auto folder = TRY(support::application_data_folder());
    auto projects = TRY(load_projects(folder));
    std::vector<std::filesystem::path> starts;
    bool every_project = project_id.empty() || project_id == "*";
    // Kept apart from starts, so a known project without roots gives an empty list rather than the
    // error.
    bool found = false;
    for (auto const& project : projects) {
        if (!every_project && project.id != project_id)
            continue;
        found = true;
        starts.insert(starts.end(), project.roots.begin(), project.roots.end());
        if (!every_project)
            break;
    }
    if (!every_project && !found)
        return Error::from("项目不存在");
    return walk_for_drawings(starts, unicode_lower(trim_white_space(query)));
}

} // namespace quillmark::files
