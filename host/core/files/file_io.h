#pragma once

#include "support/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quillmark::files {

// Whole-file reads with the system's error text on failure.
Result<std::string> read_whole_file(std::filesystem::path const&);
// nullopt when the file does not exist; other failures are errors.
Result<std::optional<std::string>> read_file_if_exists(std::filesystem::path const&);

// Size on disk, following links.
Result<std::uintmax_t> file_size_on_disk(std::filesystem::path const&);

bool is_existing_file(std::filesystem::path const&);
bool is_existing_folder(std::filesystem::path const&);
// Anything at all there, a dangling link included.
bool something_exists_at(std::filesystem::path const&);

} // namespace quillmark::files
