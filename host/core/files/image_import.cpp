/*
 * Turns an authorized picture file into a data URL that a page can show directly. The type is
 * settled first from the canonical path, so a link counts by the name of its target; then come
 * authorization, size and the read.
 */
#include "image_import.h"

#include "drawing_names.h"
#include "file_io.h"
#include "paths.h"

#include "support/crypto.h"
#include "support/utf8.h"

#include <optional>

namespace quillmark::files {

using support::is_valid_utf8;
using support::equals_ascii_case_insensitive;

namespace {

std::optional<std::string> image_type(std::filesystem::path const& path)
{
    auto extension = path.filename().extension().native();
    // A size of 1 is a lone dot, as in "photo.", which names no type.
    if (extension.size() <= 1 || !is_valid_utf8(extension))
        return std::nullopt;
    auto name = std::string_view(extension).substr(1);
    if (equals_ascii_case_insensitive(name, "png"))
        return "image/png";
    if (equals_ascii_case_insensitive(name, "jpg") || equals_ascii_case_insensitive(name, "jpeg"))
        return "image/jpeg";
    if (equals_ascii_case_insensitive(name, "webp"))
        return "image/webp";
    return std::nullopt;
}

constexpr char const* unauthorized_or_too_large = "图片未授权或过大";

}

Result<std::string> dropped_image_data_url(Files& files, std::filesystem::path const& path)
{
    auto canonical = TRY(canonicalize(path));
    auto type = image_type(canonical);
    if (!type)
        return Error::from("请选择 PNG、JPEG 或 WebP 图片");
    // Lying inside a workspace is not enough here; the path itself must be in the set.
    if (!files.is_authorized(canonical.native()))
        return Error::from(unauthorized_or_too_large);
    // Refuses a large file before loading it. The check after the read covers a file that grew in
    // between.
    if (TRY(file_size_on_disk(canonical)) > drawing_size_limit)
        return Error::from(unauthorized_or_too_large);
    auto bytes = TRY(read_whole_file(canonical));
    if (bytes.size() > drawing_size_limit)
        return Error::from(unauthorized_or_too_large);
    return "data:" + *type + ";base64," + support::base64_encode(bytes);
}

} // namespace quillmark::files
