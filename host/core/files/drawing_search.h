#pragma once

#include "projects.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quillmark::files {

inline constexpr std::size_t drawing_search_limit = 50;

// Breadth-first walk from `starts`, never following links, each folder visited once.
// A drawing matches when its whole file name, lower-cased, contains `needle`. Stops at
// the 50th match (returned in the order found); fewer matches come back sorted by path,
// component by component. Unreadable folders are skipped.
std::vector<std::string> walk_for_drawings(std::vector<std::filesystem::path> const& starts, std::string const& needle);

// `find_drawings` and the agent's search: `project_id` empty or "*" searches every
// project; otherwise "项目不存在" for an unknown id. Loads the list without the lock.
// Blocks on the disk: run it on a worker thread.
Result<std::vector<std::string>> search_drawings(std::string const& project_id, std::string const& query);

} // namespace quillmark::files
