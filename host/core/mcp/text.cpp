/*
 * Checks and trims text byte by byte, without copying it or depending on a locale.
 */
#include "text.h"

namespace quillmark::mcp {

bool is_valid_utf8(std::string_view bytes)
{
    auto const* p = reinterpret_cast<unsigned char const*>(bytes.data());
    auto const* end = p + bytes.size();
    while (p < end) {
        unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        int continuation;
        // Narrowed below for four leads: E0 80 80 would be overlong, ED A0 80 is the surrogate
        // U+D800, F0 80 80 80 is overlong, and F4 90 80 80 would be U+110000.
        unsigned char low = 0x80, high = 0xBF; // allowed range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Must precede the read of *p: for a text ending in E4 BD, one byte is left where two are
        // needed.
        if (end - p < continuation)
            return false;
        if (*p < low || *p > high)
            return false;
        ++p;
        for (int i = 1; i < continuation; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
        }
    }
    return true;
}

std::string_view trim_white_space(std::string_view text)
{
    constexpr std::string_view white = " \t\n\r\f\v";
    auto first = text.find_first_not_of(white);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(white);
    // For " ab\n", first is 1 and last is 2, giving length 2. The result views the caller's bytes.
    return text.substr(first, last - first + 1);
}

} // namespace quillmark::mcp
