#pragma once

#include <string_view>

namespace quillmark::support {

// The Content-Type for a file served by name (by its extension, case as written);
// "application/octet-stream" for anything else. The result is a string literal.
char const* content_type_for(std::string_view path);

} // namespace quillmark::support
