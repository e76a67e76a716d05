#pragma once

#include <string>
#include <string_view>

namespace quillmark::files {

// UTF-8 helpers for names the user types and names read from the disk. Names on Linux
// are bytes; everything that reaches a page must be valid text.

bool is_valid_utf8(std::string_view bytes);

// Invalid sequences become U+FFFD, so the result can always travel as JSON.
std::string lossy_utf8(std::string_view bytes);

// Unicode lower case (simple per-character mapping); invalid bytes are kept as they are.
std::string unicode_lower(std::string_view text);

// Removes Unicode white space from both ends, or from the end only.
std::string trim_white_space(std::string_view text);
std::string trim_end_white_space(std::string_view text);

// The scalar values of the text; an invalid byte becomes U+FFFD.
std::u32string code_points(std::string_view text);

bool ends_with_ascii_case_insensitive(std::string_view text, std::string_view suffix);
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);

} // namespace quillmark::files
