#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark::support {

// UTF-8 text for the whole host: names the user types, names read from the disk
// (bytes on Linux), request bodies and comments. Everything that reaches a page
// must be valid text.

// Well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Invalid sequences become U+FFFD, so the result can always travel as JSON.
std::string lossy_utf8(std::string_view bytes);

// Unicode lower case (simple per-character mapping); invalid bytes are kept as they are.
std::string unicode_lower(std::string_view text);

// Removes Unicode white space (the White_Space property) from both ends, or from the end only.
std::string trim_white_space(std::string_view text);
std::string trim_end_white_space(std::string_view text);
// Removes ASCII white space only, as protocols that know no other do.
std::string_view trim_ascii_white_space(std::string_view text);

// The first `limit` scalar values; an ill-formed byte counts as one character.
std::string_view first_characters(std::string_view text, std::size_t limit);

// The scalar values of the text; an invalid byte becomes U+FFFD.
std::u32string code_points(std::string_view text);

bool ends_with_ascii_case_insensitive(std::string_view text, std::string_view suffix);
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);

} // namespace quillmark::support
