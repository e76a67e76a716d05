#pragma once

#include "files.h"

#include "support/result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quillmark::files {

// Operations on folders and drawings inside the workspace roots. Paths come from pages
// and are untrusted: each is canonicalized first, and containment in a root (component
// by component) or the authorized set decides.

struct FileEntry {
    std::string path; // the listed folder's canonical path joined with the name
    std::string name;
    bool folder;
};

nlohmann::json to_json(std::vector<FileEntry> const&);

// Folders first, then drawings; hidden entries, links and other files left out; each
// group by Unicode lower-cased name, byte by byte.
Result<std::vector<FileEntry>> list_folder(std::filesystem::path const& folder);

Result<std::string> create_subfolder(std::filesystem::path const& folder, std::string const& name);

// A new empty drawing; `background` has already passed the paper-name rule.
Result<std::string> create_drawing_in_folder(Files&, std::filesystem::path const& folder, std::string const& name,
    std::string const& background);

// The compact document of a new drawing, members in alphabetical order.
std::string new_drawing_document(std::string const& background);

Result<std::string> rename_drawing(Files&, std::filesystem::path const& path, std::string const& new_name);

// The canonical path of something the user may see in the file manager.
Result<std::string> revealable_path(Files&, std::filesystem::path const& path);

} // namespace quillmark::files
