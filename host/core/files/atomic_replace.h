#pragma once

#include "support/result.h"

#include <filesystem>
#include <string_view>

namespace quillmark::files {

// Crash-safe replace: a ".tmp" + 6 random letters/digits file in the target's folder,
// the target's permission bits copied, bytes written and flushed to disk, renamed over
// the target, then the folder flushed. On failure the temporary file is removed and the
// target keeps its previous content.
Result<void> atomic_replace(std::filesystem::path const& target, std::string_view bytes);

// The same procedure in two steps, so a check can run while the bytes are written:
// prepare() leaves the flushed temporary file beside the target; commit() renames it
// over the target. Dropping an uncommitted replace removes the temporary file and
// leaves the target as it was.
class PreparedReplace {
public:
    static Result<PreparedReplace> prepare(std::filesystem::path const& target, std::string_view bytes);
    Result<void> commit();

    PreparedReplace(PreparedReplace&&) noexcept;
    PreparedReplace& operator=(PreparedReplace&&) = delete;
    PreparedReplace(PreparedReplace const&) = delete;
    ~PreparedReplace();

private:
    PreparedReplace(std::filesystem::path target, std::filesystem::path temporary)
        : m_target(std::move(target))
        , m_temporary(std::move(temporary))
    {
    }

    std::filesystem::path m_target;
    std::filesystem::path m_temporary; // empty once committed or moved from
};

} // namespace quillmark::files
