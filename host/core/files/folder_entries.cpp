/*
 * Walks one folder level and hands each entry's name and kind to a callback. The kind comes from
 * the directory record, or from a stat through kind_from_mode when the record has none. Entries
 * visited before a read error have already reached the callback, so callers must be ready to drop
 * partial results.
 */
#include "folder_entries.h"

#include "support/system_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillmark::files {

namespace {

EntryKind kind_from_mode(mode_t mode)
{
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

}

Result<void> read_folder(std::filesystem::path const& folder, std::function<bool(FolderEntry const&)> const& visit)
{
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return Error::from(support::system_error_text());
    // Closes the directory on every way out, including an exception from visit.
    struct Closer {
        DIR* directory;
        ~Closer() { ::closedir(directory); }
    } closer { directory };

    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, and
        // visit may have left a value in it.
        errno = 0;
        dirent* entry = ::readdir(directory);
        if (!entry) {
            if (errno != 0)
                return Error::from(support::system_error_text());
            return {};
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        EntryKind kind;
        switch (entry->d_type) {
        case DT_DIR:
            kind = EntryKind::Folder;
            break;
        case DT_REG:
            kind = EntryKind::File;
            break;
        case DT_LNK:
            kind = EntryKind::Link;
            break;
        case DT_UNKNOWN: {
            struct stat info {};
            // Not following links keeps a link reported as Link here too.
            if (::fstatat(::dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the listing
            kind = kind_from_mode(info.st_mode);
            break;
        }
        default:
            kind = EntryKind::Other;
        }
        if (!visit(FolderEntry { std::string(name), kind }))
            return {};
    }
}

} // namespace quillmark::files
