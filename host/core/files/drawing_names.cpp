/*
 * Judges names without touching the disk: which files count as drawings, and which typed names are
 * acceptable. The path tests compare the last extension, whereas has_drawing_suffix looks at the
 * end of the whole name. Name validation also refuses what Windows does not allow, such as "a?b"
 * or "con.json".
 */
#include "drawing_names.h"

#include "support/utf8.h"


#include <array>
#include <string>

namespace quillmark::files {

using support::unicode_lower;
using support::trim_end_white_space;
using support::code_points;
using support::equals_ascii_case_insensitive;

namespace {

// The part after the last dot, with the conventions of std::filesystem: a name that
// starts with its only dot (".quillmark") has no extension.
std::string final_extension(std::filesystem::path const& path)
{
    auto extension = path.filename().extension().native();
    // The extension includes its dot, so a size of 1 means a name that ends in a dot, such as
    // "a.".
    if (extension.size() <= 1)
        return {};
    return extension.substr(1);
}

bool is_forbidden_character(char32_t c)
{
    // These are the control characters: 0 to 31, and 127 to 159.
    if (c < 32 || (c >= 127 && c <= 159))
        return true;
    switch (c) {
    case '"':
    case '*':
    case ':':
    case '<':
    case '>':
    case '?':
    case '|':
        return true;
    default:
        return false;
    }
}

bool is_reserved_device_name(std::string_view name)
{
    // Windows reserves these names whatever extension follows, so only the part before the first
    // dot counts. Trimming catches "con .json" as well.
    auto stem = trim_end_white_space(name.substr(0, name.find('.')));
    for (auto& c : stem) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    static constexpr std::array<std::string_view, 4> plain { "CON", "PRN", "AUX", "NUL" };
    for (auto reserved : plain) {
        if (stem == reserved)
            return true;
    }
    for (std::string_view prefix : { "COM", "LPT" }) {
        if (!stem.starts_with(prefix))
            continue;
        auto rest = std::string_view(stem).substr(prefix.size());
        // "COM1" to "COM9" are refused, while "COM0" and "COM10" pass.
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '9')
            return true;
        // The superscript digits one to three take two bytes each in UTF-8, so the one-character
        // test above misses them.
        if (rest == "\u00B9" || rest == "\u00B2" || rest == "\u00B3")
            return true;
    }
    return false;
}

}

bool is_drawing(std::filesystem::path const& path)
{
    auto extension = final_extension(path);
    return equals_ascii_case_insensitive(extension, "quillmark") || equals_ascii_case_insensitive(extension, "driftpad")
        || equals_ascii_case_insensitive(extension, "json");
}

bool is_launchable_drawing(std::filesystem::path const& path)
{
    auto extension = final_extension(path);
    return equals_ascii_case_insensitive(extension, "quillmark") || equals_ascii_case_insensitive(extension, "driftpad");
}

bool has_drawing_suffix(std::string_view name)
{
    // A bare ".quillmark" counts as having the suffix here, although is_drawing finds no extension
    // in it.
    auto lower = unicode_lower(name);
    return lower.ends_with(".quillmark") || lower.ends_with(".driftpad") || lower.ends_with(".json");
}

bool is_valid_name(std::string_view name)
{
    if (name.empty())
        return false;
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
        return false;
    // This refuses two dots in a row anywhere, so "a..b" fails too.
    if (name.find("..") != std::string_view::npos)
        return false;
    // The check needs code points: bytes inside a multi-byte UTF-8 character can fall between 128
    // and 159 and would be taken for control characters.
    for (char32_t c : code_points(name)) {
        if (is_forbidden_character(c))
            return false;
    }
    if (name.back() == '.')
        return false;
    return !is_reserved_device_name(name);
}

} // namespace quillmark::files
