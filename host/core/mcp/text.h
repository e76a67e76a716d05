#pragma once

#include <string_view>

namespace quillmark::mcp {

// Well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Without leading and trailing ASCII white space.
std::string_view trim_white_space(std::string_view text);

} // namespace quillmark::mcp
