#pragma once

#include <filesystem>
#include <string>

namespace quillmark::exporting {

// Where a page download goes in `folder`: the suggested name's last component
// (a name that is empty or only dots becomes "download"), and when that file
// exists, "name (1).ext", "name (2).ext", … — a download never replaces a file.
std::filesystem::path free_download_path(std::filesystem::path const& folder, std::string const& suggested);

} // namespace quillmark::exporting
