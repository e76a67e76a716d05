#pragma once

#include "support/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quillmark::files {

// The single recovery slot: current-draft.json in the application data folder, stored
// and returned exactly as the editor wrote it, never parsed.
inline constexpr char const* recovery_draft_file_name = "current-draft.json";

// nullopt when there is no draft; text that is not valid UTF-8 is an error.
Result<std::optional<std::string>> read_recovery_draft(std::filesystem::path const& data_folder);
// Atomic: a failed write leaves the previous draft in place.
Result<void> write_recovery_draft(std::filesystem::path const& data_folder, std::string const& text);
// No draft counts as success.
Result<void> clear_recovery_draft(std::filesystem::path const& data_folder);

} // namespace quillmark::files
