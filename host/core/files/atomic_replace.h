#pragma once

#include "../support/result.h"

#include <filesystem>
#include <string_view>

namespace quillmark::files {

// Crash-safe replace: a ".tmp" + 6 random letters/digits file in the target's folder,
// the target's permission bits copied, bytes written and flushed to disk, renamed over
// the target, then the folder flushed. On failure the temporary file is removed and the
// target keeps its previous content.
Result<void> atomic_replace(std::filesystem::path const& target, std::string_view bytes);

} // namespace quillmark::files
