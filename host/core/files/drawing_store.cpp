/*
 * Reads and writes drawings and records in Files which canonical paths are authorized. Opening or
 * saving a drawing returns its path and stamp; the page hands both back to save_open_drawing,
 * which writes only if the file still has that stamp. Replacements on disk happen under the write
 * lock of Files, so saves through these functions do not interleave.
 */
#include "drawing_store.h"

#include "atomic_replace.h"
#include "drawing_names.h"
#include "file_io.h"
#include "paths.h"
#include "projects.h"

#include "support/crypto.h"
#include "support/system_error.h"
#include "support/utf8.h"

#include <future>

namespace quillmark::files {

using support::is_valid_utf8;

namespace {

constexpr char const* not_a_small_drawing = "请选择 25 MB 以内的 Quillmark 画稿";
constexpr char const* wrong_save_extension = "请选择 .quillmark、.driftpad 或 .json 扩展名";

Result<OpenedDrawing> read_drawing(Files& files, std::filesystem::path const& canonical)
{
    if (!is_drawing(canonical))
        return Error::from(not_a_small_drawing);
    // The size is checked before reading so that a huge file is not loaded just to be refused.
    auto size = TRY(file_size_on_disk(canonical));
    if (size > drawing_size_limit)
        return Error::from(not_a_small_drawing);
    auto text = TRY(read_whole_file(canonical));
    // The file may have grown between the size check and the read.
    if (text.size() > drawing_size_limit)
        return Error::from(not_a_small_drawing);
    // The text later goes into a JSON string, and the library's dump throws by default on invalid
    // UTF-8.
    if (!is_valid_utf8(text))
        return Error::from(support::system_error_text(EILSEQ));
    auto path = canonical.native();
    // Authorization comes after all the checks, so a refused file does not gain it.
    files.authorize(path);
    // The stamp must be computed before the text is moved into the result.
    auto stamp = stamp_of(text);
    return OpenedDrawing { path_text(path), std::move(text), std::move(stamp) };
}

Result<SavedDrawing> finish_save(Files& files, std::filesystem::path const& written, std::string_view text)
{
    // The path is resolved after the write, when even a new file exists, and authorized so that
    // save_open_drawing accepts it next time.
    auto canonical = TRY(canonicalize(written));
    files.authorize(canonical.native());
    return SavedDrawing { path_text(canonical), stamp_of(text) };
}

}

nlohmann::json to_json(OpenedDrawing const& drawing)
{
    return { { "path", drawing.path }, { "text", drawing.text }, { "stamp", drawing.stamp } };
}

nlohmann::json to_json(SavedDrawing const& drawing)
{
    return { { "path", drawing.path }, { "stamp", drawing.stamp } };
}

std::string stamp_of(std::string_view text)
{
    return support::sha256_hex(text);
}

Result<OpenedDrawing> open_chosen_drawing(Files& files, std::filesystem::path const& chosen)
{
    auto canonical = TRY(canonicalize(chosen));
    return read_drawing(files, canonical);
}

Result<OpenedDrawing> open_named_drawing(Files& files, std::filesystem::path const& path)
{
    auto canonical = TRY(canonicalize(path));
    // Both tests use the canonical path. The workspaces are consulted only when the path is not
    // yet authorized.
    if (!files.is_authorized(canonical.native()) && !TRY(is_inside_workspaces(canonical)))
        return Error::from("请通过打开对话框选择文件");
    return read_drawing(files, canonical);
}

Result<void> check_text_size(std::string_view text)
{
    // The size is in bytes, and a text of exactly 26,214,400 still passes.
    if (text.size() > drawing_size_limit)
        return Error::from("画稿超出 25 MB 上限");
    return {};
}

Result<SavedDrawing> save_chosen_drawing(Files& files, std::filesystem::path const& chosen, std::string_view text)
{
    TRY(check_text_size(text));
    if (!is_drawing(chosen))
        return Error::from(wrong_save_extension);
    {
        auto lock = files.lock_writes();
        TRY(atomic_replace(chosen, text));
    }
    return finish_save(files, chosen, text);
}

Result<SavedDrawing> save_open_drawing(Files& files, std::filesystem::path const& path, std::string_view stamp, std::string_view text)
{
    TRY(check_text_size(text));
    auto canonical = TRY(canonicalize(path));
    // Lying inside a workspace is not enough here; the drawing must have been authorized, for
    // instance by an earlier open or save.
    if (!is_drawing(canonical) || !files.is_authorized(canonical.native()))
        return Error::from("文件未打开");

    // Hashing both texts and writing the temporary file overlap; only the rename has to
    // wait for the comparison, so a conflict still leaves the file untouched.
    auto new_stamp = std::async(std::launch::async, [text] { return stamp_of(text); });
    {
        auto lock = files.lock_writes();
        // The file is read under the lock, so no other save that takes it can come between the
        // comparison and the rename.
        auto current_stamp = std::async(std::launch::async, [&canonical]() -> Result<std::string> {
            return stamp_of(TRY(read_whole_file(canonical)));
        });
        auto prepared = PreparedReplace::prepare(canonical, text);
        auto current = current_stamp.get();
        // A failed read or a changed stamp is reported ahead of a failed prepare. Returning here
        // destroys the prepared replace, which removes its temporary file.
        if (current.is_error())
            return current.release_error();
        if (current.value() != stamp)
            return Error::from("磁盘版本已更改，请另存副本");
        if (prepared.is_error())
            return prepared.release_error();
        TRY(prepared->commit());
    }
    return SavedDrawing { path_text(canonical), new_stamp.get() };
}

Result<SavedDrawing> save_drawing_to_path(Files& files, std::filesystem::path const& path, std::string_view text)
{
    TRY(check_text_size(text));
    if (!is_drawing(path))
        return Error::from(wrong_save_extension);
    {
        auto lock = files.lock_writes();
        auto parent = path.parent_path();
        // A bare file name has no folder to create, and atomic_replace refuses it below.
        if (!parent.empty()) {
            std::error_code error;
            std::filesystem::create_directories(parent, error);
            if (error)
                return Error::from(error.message());
        }
        TRY(atomic_replace(path, text));
    }
    return finish_save(files, path, text);
}

Result<std::string> authorize_for_agent(Files& files, std::filesystem::path const& path)
{
    auto canonical = TRY(canonicalize(path));
    if (!is_drawing(canonical))
        return Error::from("请选择 .quillmark、.driftpad 或 .json 文件");
    // Only the name has been checked so far; the size and UTF-8 checks run when the drawing is
    // opened.
    files.authorize(canonical.native());
    return path_text(canonical);
}

} // namespace quillmark::files
