#pragma once

#include "support/result.h"

#include <filesystem>
#include <string>

namespace quillmark::files {

// The `realpath` form: absolute, `.`/`..` removed, links resolved. Fails with the
// system's text when the path does not exist.
Result<std::filesystem::path> canonicalize(std::filesystem::path const&);

// Component-by-component comparisons: separators and a trailing separator do not
// matter, letter case does.
bool same_path(std::filesystem::path const& a, std::filesystem::path const& b);
bool path_starts_with(std::filesystem::path const& path, std::filesystem::path const& prefix);

// A path as the text pages see (invalid bytes replaced).
std::string path_text(std::filesystem::path const&);

} // namespace quillmark::files
