/*
 * Trims white space and cuts UTF-8 text by character without splitting a well-formed sequence.
 * Both public functions step through the text with decode(), whose length is at least 1, so their
 * loops make progress even on malformed bytes. The results are views into the caller's text and
 * last only as long as it does.
 */
#include "unicode_text.h"

#include <cstdint>

namespace quillmark::present {

namespace {

struct Decoded {
    char32_t scalar;
    std::size_t length;
};

// One scalar value at `at`; malformed input decodes as U+FFFD of length 1.
Decoded decode(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    std::uint8_t lead = byte(0);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return { U'\uFFFD', 1 };
    if (length == 1)
        return { lead, 1 };
    // Keeps the lead byte's payload bits: for C2 A0, 0xC2 & 0x1F is 2, and (2 << 6) | 0x20 gives
    // U+00A0.
    char32_t scalar = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return { U'\uFFFD', 1 };
        scalar = (scalar << 6) | (byte(i) & 0x3F);
    }
    return { scalar, length };
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(char byte) { return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80; }

}

std::string_view trim_unicode_space(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        auto decoded = decode(text, start);
        if (!is_white_space(decoded.scalar))
            break;
        start += decoded.length;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Steps back over at most three continuation bytes to a possible lead: for E3 80 80 it
        // lands on E3, which decodes to U+3000.
        std::size_t begin = end - 1;
        while (begin > start && is_continuation(text[begin]) && end - begin < 4)
            --begin;
        auto decoded = decode(text, begin);
        // A sequence that does not end exactly at `end` is malformed, so trimming stops there.
        if (begin + decoded.length != end || !is_white_space(decoded.scalar))
            break;
        end = begin;
    }
    return text.substr(start, end - start);
}

std::string_view first_characters(std::string_view text, std::size_t limit)
{
    std::size_t at = 0;
    for (std::size_t count = 0; count < limit && at < text.size(); ++count)
        at += decode(text, at).length;
    return text.substr(0, at);
}

} // namespace quillmark::present
