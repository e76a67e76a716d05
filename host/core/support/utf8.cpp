/*
 * Decodes, checks, repairs and trims UTF-8 byte strings. The functions that work on characters
 * walk the bytes from the front and ask decode_at for one scalar value at a time, moving on by the
 * length it reports. Where decode_at refuses a sequence, is_valid_utf8 gives up, while the others
 * step over a single byte or stop trimming there, so the scan moves on and cannot loop. The ASCII
 * helpers at the end compare bytes directly and need no decoding.
 */
#include "utf8.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <optional>

namespace quillmark::support {

namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// One scalar value at `offset`, or nullopt for an ill-formed sequence (overlong forms,
// surrogates and values above U+10FFFF included).
std::optional<Decoded> decode_at(std::string_view bytes, std::size_t offset)
{
    // Going through unsigned char matters: where char is signed, bytes from 0x80 up would be
    // negative and pass the ASCII test below. The offset must lie inside the text, since the lead
    // byte is read unchecked.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[offset + i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return Decoded { lead, 1 };
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // The high bits of the lead byte give the length, and the remaining bits start the value. The
    // minimum is the smallest value that needs this length, used below to reject overlong forms.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is ill-formed; this check also keeps the loop
    // below within bounds.
    if (offset + length > bytes.size())
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
        // 0x20AC, the euro sign.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // C0 80 decodes to 0, below its minimum of 0x80, and so is refused here as overlong.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return Decoded { value, length };
}

// Picks the shortest form by range and does not check the value itself. U+FFFD falls in the third
// range and becomes EF BF BD.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_white_space(char32_t c)
{
    // The Unicode White_Space property.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The C.UTF-8 locale carries glibc's Unicode case tables; used without touching the
// process-wide locale.
locale_t unicode_locale()
{
    // Created once on first use and kept until exit. A failed newlocale leaves a null handle that
    // is kept too, and unicode_lower tests for it.
    static locale_t const locale = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return made;
    }();
    return locale;
}

// Bytes outside A to Z come back unchanged, including the bytes of multi-byte sequences.
char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        auto decoded = decode_at(bytes, i);
        if (!decoded)
            return false;
        i += decoded->length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (auto decoded = decode_at(bytes, i)) {
            out.append(bytes.substr(i, decoded->length));
            i += decoded->length;
        } else {
            // Just one byte is skipped, so a bad sequence may give several marks: E2 82 followed
            // by "A" becomes two U+FFFD and then "A".
            append_utf8(out, 0xFFFD);
            ++i;
        }
    }
    return out;
}

std::string unicode_lower(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    locale_t locale = unicode_locale();
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(ascii_lower(static_cast<char>(lead)));
            ++i;
            continue;
        }
        auto decoded = decode_at(text, i);
        if (!decoded) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        char32_t c = decoded->code_point;
        // Without the locale, characters beyond ASCII keep their case and only A to Z are lowered.
        if (locale != static_cast<locale_t>(0))
            c = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
        // The mapped character is encoded afresh because its length may differ from the source;
        // the index still moves by the source length.
        append_utf8(out, c);
        i += decoded->length;
    }
    return out;
}

std::string trim_white_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto decoded = decode_at(text, begin);
        if (!decoded || !is_white_space(decoded->code_point))
            break;
        begin += decoded->length;
    }
    // The end is found by scanning forward, as decode_at cannot step backwards. It moves past each
    // character that is not white space, so inner spaces survive: " a b " gives begin 1, end 4 and
    // "a b". If all is white space, begin already equals the size and the result is empty.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        auto decoded = decode_at(text, i);
        std::size_t length = decoded ? decoded->length : 1;
        if (!decoded || !is_white_space(decoded->code_point))
            end = i + length;
        i += length;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string trim_end_white_space(std::string_view text)
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto decoded = decode_at(text, i);
        std::size_t length = decoded ? decoded->length : 1;
        if (!decoded || !is_white_space(decoded->code_point))
            end = i + length;
        i += length;
    }
    return std::string(text.substr(0, end));
}

// The result is a view into the caller's bytes and is valid only as long as they are.
std::string_view trim_ascii_white_space(std::string_view text)
{
    constexpr std::string_view white = " \t\n\r\f\v";
    auto first = text.find_first_not_of(white);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(white);
    return text.substr(first, last - first + 1);
}

std::string_view first_characters(std::string_view text, std::size_t limit)
{
    std::size_t at = 0;
    for (std::size_t count = 0; count < limit && at < text.size(); ++count) {
        auto decoded = decode_at(text, at);
        // Moving by whole sequences keeps the cut off the middle of a character: a limit of 2 on a
        // two-byte and a three-byte character gives 5 bytes.
        at += decoded ? decoded->length : 1;
    }
    return text.substr(0, at);
}

std::u32string code_points(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        if (auto decoded = decode_at(text, i)) {
            out.push_back(decoded->code_point);
            i += decoded->length;
        } else {
            out.push_back(0xFFFD);
            ++i;
        }
    }
    return out;
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

bool ends_with_ascii_case_insensitive(std::string_view text, std::string_view suffix)
{
    // The size test must come first, because the subtraction is unsigned and would wrap for a
    // suffix longer than the text. An empty suffix matches.
    return text.size() >= suffix.size() && equals_ascii_case_insensitive(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace quillmark::support
