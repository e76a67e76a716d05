#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quillmark::files {

// Inclusive: file size on open, UTF-8 length on save, image size on import.
inline constexpr std::uintmax_t drawing_size_limit = 26'214'400;

// The final extension is quillmark, driftpad or json, ASCII case-insensitively.
// ".driftpad" files exist on users' disks and open and save like ours.
bool is_drawing(std::filesystem::path const&);

// What the command line accepts: quillmark or driftpad only.
bool is_launchable_drawing(std::filesystem::path const&);

// A typed name already carries a drawing extension (".quillmark", ".driftpad", ".json"
// at the end of its lower-cased form).
bool has_drawing_suffix(std::string_view name);

// The check for names typed for new folders, new drawings and renames; `name` is
// already trimmed.
bool is_valid_name(std::string_view name);

} // namespace quillmark::files
