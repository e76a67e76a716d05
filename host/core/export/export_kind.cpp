/*
 * Translates the page's names for export kinds into ExportKind and derives the file extension, the
 * data encoding and the suggested file name from the kind. One table serves both the lookup and
 * the error text, so a kind added there is accepted and listed together.
 */
#include "export_kind.h"

#include "commands/command_registry.h"

#include <array>

namespace quillmark::exporting {

namespace {

struct KindName {
    std::string_view text;
    ExportKind kind;
};

constexpr std::array<KindName, 5> kinds { {
    { "standard-png", ExportKind::StandardPng },
    { "transparent-png", ExportKind::TransparentPng },
    { "large-png", ExportKind::LargePng },
    { "svg", ExportKind::Svg },
    { "replay-html", ExportKind::ReplayHtml },
} };

}

Result<ExportKind> parse_export_kind(std::string_view text)
{
    for (auto const& entry : kinds) {
        if (entry.text == text)
            return entry.kind;
    }
    std::string expected;
    for (auto const& entry : kinds)
        expected += (expected.empty() ? "`" : ", `") + std::string(entry.text) + "`";
    return Error::from(commands::argument_error("save_export", "kind", "unknown variant `" + std::string(text) + "`, expected one of " + expected));
}

std::string_view extension_of(ExportKind kind)
{
    switch (kind) {
    case ExportKind::StandardPng:
    case ExportKind::TransparentPng:
    case ExportKind::LargePng:
        return "png";
    case ExportKind::Svg:
        return "svg";
    case ExportKind::ReplayHtml:
        return "html";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

bool is_base64_kind(ExportKind kind)
{
    // The extension decides, so a further kind that maps to "png" would be decoded as Base64 too.
    return extension_of(kind) == "png";
}

std::string suggested_file_name(std::string_view name, ExportKind kind)
{
    // With StandardPng, "a/b" becomes "a-b.png".
    std::string file_name(name);
    for (auto& c : file_name) {
        if (c == '/' || c == '\\')
            c = '-';
    }
    return file_name + "." + std::string(extension_of(kind));
}

} // namespace quillmark::exporting
