/*
 * Keeps one draft as one file: reading hands back its bytes unchanged, writing replaces the whole
 * file, and clearing removes it.
 */
#include "recovery_draft.h"

#include "atomic_replace.h"
#include "file_io.h"

#include "support/system_error.h"
#include "support/utf8.h"

#include <unistd.h>

namespace quillmark::files {

using support::is_valid_utf8;

Result<std::optional<std::string>> read_recovery_draft(std::filesystem::path const& data_folder)
{
    auto text = TRY(read_file_if_exists(data_folder / recovery_draft_file_name));
    // EILSEQ borrows the system's wording for an illegal byte sequence. The file stays where it
    // is.
    if (text && !is_valid_utf8(*text))
        return Error::from(support::system_error_text(EILSEQ));
    return text;
}

Result<void> write_recovery_draft(std::filesystem::path const& data_folder, std::string const& text)
{
    return atomic_replace(data_folder / recovery_draft_file_name, text);
}

Result<void> clear_recovery_draft(std::filesystem::path const& data_folder)
{
    auto path = data_folder / recovery_draft_file_name;
    // ENOENT means the draft is already gone, so clearing twice succeeds.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return Error::from(support::system_error_text());
    return {};
}

} // namespace quillmark::files
