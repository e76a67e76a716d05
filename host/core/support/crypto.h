#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::support {

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

std::string base64_encode(std::string_view bytes);
// Standard alphabet with padding; nullopt for anything that is not valid Base64.
std::optional<std::string> base64_decode(std::string_view text);

// Cryptographically random bytes rendered as lower-case hex (2 characters per byte).
std::string random_hex(std::size_t byte_count);
// Random characters from [A-Za-z0-9].
std::string random_alphanumeric(std::size_t length);
// Version-4 UUID, lower case with hyphens.
std::string uuid_v4();

// Equal-length-independent comparison time for secrets.
bool constant_time_equals(std::string_view a, std::string_view b);

} // namespace quillmark::support
