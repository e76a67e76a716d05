/*
 * Maps a file name's ending to its Content-Type by a linear search of a fixed table.
 */
#include "support/content_type.h"

#include <array>
#include <utility>

namespace quillmark::support {

char const* content_type_for(std::string_view path)
{
    // The count must match the rows: a spare slot would hold an empty extension, which every path
    // ends with, and return null.
    static constexpr std::array<std::pair<std::string_view, char const*>, 14> types { {
        { ".html", "text/html; charset=utf-8" },
        { ".js", "text/javascript; charset=utf-8" },
        { ".mjs", "text/javascript; charset=utf-8" },
        { ".css", "text/css; charset=utf-8" },
        { ".json", "application/json" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".webp", "image/webp" },
        { ".ico", "image/x-icon" },
        { ".woff2", "font/woff2" },
        { ".wasm", "application/wasm" },
        { ".quillmark", "application/json" },
        { ".txt", "text/plain; charset=utf-8" },
    } };
    // The leading dot keeps "x.mjs" from matching ".js".
    for (auto const& [extension, type] : types) {
        if (path.ends_with(extension))
            return type;
    }
    return "application/octet-stream";
}

} // namespace quillmark::support
