/*
 * Lists, creates and renames items in workspace folders, and approves paths for the file manager.
 * Each operation resolves its path to canonical form before deciding on access, then checks names
 * and existing targets before it changes the disk. Drawing writes and renames hold the write lock
 * of Files, and the authorized set is updated after the disk step succeeds. Creating and listing
 * need a workspace folder, while renaming and revealing also accept an authorized path elsewhere.
 */
#include "folder_tree.h"

#include "atomic_replace.h"
#include "drawing_names.h"
#include "file_io.h"
#include "folder_entries.h"
#include "paths.h"
#include "projects.h"

#include "support/crypto.h"
#include "support/system_error.h"
#include "support/utf8.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>

namespace quillmark::files {

using support::lossy_utf8;
using support::unicode_lower;
using support::trim_white_space;

namespace {

constexpr char const* unmounted_or_invalid = "目录未挂载或无效";

// An existing folder inside the workspaces, canonical.
Result<std::filesystem::path> workspace_folder(std::filesystem::path const& folder)
{
    auto canonical = canonicalize(folder);
    // An unresolvable path, a non-folder and a folder outside the workspaces all give the same
    // message. Only a failure of the containment check itself passes through as its own error.
    if (canonical.is_error() || !is_existing_folder(*canonical))
        return Error::from(unmounted_or_invalid);
    if (!TRY(is_inside_workspaces(*canonical)))
        return Error::from(unmounted_or_invalid);
    return canonical.release_value();
}

// Looks in memory first and asks about the workspaces only when that fails. Expects a canonical
// path, because the set is matched by exact string.
Result<bool> authorized_or_inside(Files& files, std::filesystem::path const& canonical)
{
    if (files.is_authorized(canonical.native()))
        return true;
    return is_inside_workspaces(canonical);
}

// Never replaces what appeared at the target since the existence check.
Result<void> rename_without_replacing(std::filesystem::path const& from, std::filesystem::path const& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno == EEXIST)
        return Error::from("同名画稿已存在");
    // EINVAL and ENOSYS mean that the flag or the call is not supported; other errors are final.
    if (errno != EINVAL && errno != ENOSYS)
        return Error::from(support::system_error_text());
    // File systems without RENAME_NOREPLACE.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Error::from(support::system_error_text());
    return {};
}

std::int64_t milliseconds_since_epoch()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // A clock set before 1970 gives 0 instead of a negative time.
    return ms < 0 ? 0 : ms;
}

}

nlohmann::json to_json(std::vector<FileEntry> const& entries)
{
    auto list = nlohmann::json::array();
    for (auto const& entry : entries)
        list.push_back({ { "path", entry.path }, { "name", entry.name }, { "folder", entry.folder } });
    return list;
}

Result<std::vector<FileEntry>> list_folder(std::filesystem::path const& folder)
{
    auto canonical = TRY(canonicalize(folder));
    if (!TRY(is_inside_workspaces(canonical)))
        return Error::from("目录未挂载");

    // Keeps the lower-cased name beside the entry, so sorting does not compute it again for each
    // comparison.
    struct Row {
        FileEntry entry;
        std::string key;
    };
    std::vector<Row> rows;
    TRY(read_folder(canonical, [&](FolderEntry const& entry) {
        // Returning true skips the entry and goes on; false would end the listing.
        if (entry.name.starts_with('.') || entry.kind == EntryKind::Link)
            return true;
        bool folder = entry.kind == EntryKind::Folder;
        if (!folder && (entry.kind != EntryKind::File || !is_drawing(entry.name)))
            return true;
        auto name = lossy_utf8(entry.name);
        auto key = unicode_lower(name);
        // The path is joined from the raw name on disk, while the lossy form serves for display
        // and sorting.
        rows.push_back({ FileEntry { path_text(canonical / entry.name), std::move(name), folder }, std::move(key) });
        return true;
    }));
    std::sort(rows.begin(), rows.end(), [](Row const& a, Row const& b) {
        // A folder "z" comes before a drawing "A.json", which comes before "b.json". Names with
        // equal keys have no fixed order.
        if (a.entry.folder != b.entry.folder)
            return a.entry.folder;
        return a.key < b.key;
    });
    std::vector<FileEntry> entries;
    entries.reserve(rows.size());
    for (auto& row : rows)
        entries.push_back(std::move(row.entry));
    return entries;
}

Result<std::string> create_subfolder(std::filesystem::path const& folder, std::string const& name)
{
    auto parent = TRY(workspace_folder(folder));
    auto trimmed = trim_white_space(name);
    if (!is_valid_name(trimmed))
        return Error::from("文件夹名称无效");
    auto target = parent / trimmed;
    if (something_exists_at(target))
        return Error::from("同名目录已存在");
    std::error_code error;
    std::filesystem::create_directories(target, error);
    if (error)
        return Error::from(error.message());
    // The answer is resolved again after creation, since canonicalizing needs the folder to exist.
    return path_text(TRY(canonicalize(target)));
}

// Each call draws a new documentId, so two drawings with the same background still differ.
std::string new_drawing_document(std::string const& background)
{
    nlohmann::json document = {
        { "background", background },
        { "documentId", support::uuid_v4() },
        { "json", { { "objects", nlohmann::json::array() } } },
        { "updatedAt", milliseconds_since_epoch() },
        { "version", 4 },
    };
    return document.dump();
}

Result<std::string> create_drawing_in_folder(Files& files, std::filesystem::path const& folder, std::string const& name,
    std::string const& background)
{
    auto parent = TRY(workspace_folder(folder));
    auto trimmed = trim_white_space(name);
    if (!is_valid_name(trimmed))
        return Error::from("文件名无效");
    // "sketch" becomes "sketch.quillmark"; a name that already has a drawing suffix is kept as
    // typed.
    auto file_name = has_drawing_suffix(trimmed) ? trimmed : trimmed + ".quillmark";
    auto target = parent / file_name;
    if (something_exists_at(target))
        return Error::from("同名画稿已存在");
    auto document = new_drawing_document(background);
    {
        // The inner block ends the write lock before authorize takes its own, so the two are never
        // held together.
        auto lock = files.lock_writes();
        TRY(atomic_replace(target, document));
    }
    auto canonical = TRY(canonicalize(target));
    // Lets the editor save the new drawing without a dialog. It happens only after the write
    // succeeded.
    files.authorize(canonical.native());
    return path_text(canonical);
}

Result<std::string> rename_drawing(Files& files, std::filesystem::path const& path, std::string const& new_name)
{
    auto old_path = TRY(canonicalize(path));
    if (!is_drawing(old_path))
        return Error::from("仅支持重命名 .quillmark、.driftpad 或 .json 画稿");
    if (!TRY(authorized_or_inside(files, old_path)))
        return Error::from("文件未授权");
    auto trimmed = trim_white_space(new_name);
    if (!is_valid_name(trimmed))
        return Error::from("文件名无效");
    // A name without a drawing suffix inherits the old one: renaming a.driftpad to "b" gives
    // b.driftpad.
    auto file_name = has_drawing_suffix(trimmed) ? trimmed : trimmed + old_path.extension().native();
    auto parent = old_path.parent_path();
    if (parent.empty() || !old_path.has_relative_path())
        return Error::from("文件位置无效");
    auto target = parent / file_name;
    // Renaming to the current name succeeds without touching the disk. This must come before the
    // existence check, which would report the drawing as its own conflict.
    if (same_path(target, old_path))
        return path_text(old_path);
    if (something_exists_at(target))
        return Error::from("同名画稿已存在");
    {
        auto lock = files.lock_writes();
        TRY(rename_without_replacing(old_path, target));
    }
    auto canonical = TRY(canonicalize(target));
    // The new path becomes authorized even if the old one was accepted only for lying inside a
    // workspace.
    files.replace_authorized(old_path.native(), canonical.native());
    return path_text(canonical);
}

// Checks access but not the kind, so folders pass as well as drawings.
Result<std::string> revealable_path(Files& files, std::filesystem::path const& path)
{
    auto canonical = TRY(canonicalize(path));
    if (!TRY(authorized_or_inside(files, canonical)))
        return Error::from("路径未授权");
    return path_text(canonical);
}

} // namespace quillmark::files
