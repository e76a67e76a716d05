#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark::present {

// Removes Unicode white space (the White_Space property) at both ends.
std::string_view trim_unicode_space(std::string_view utf8);
// The first `limit` Unicode scalar values; a malformed byte counts as one character.
std::string_view first_characters(std::string_view utf8, std::size_t limit);

} // namespace quillmark::present
