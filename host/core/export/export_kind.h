#pragma once

#include "support/result.h"

#include <string>
#include <string_view>

// `export` is a keyword, hence the namespace name.
namespace quillmark::exporting {

enum class ExportKind {
    StandardPng,
    TransparentPng,
    LargePng,
    Svg,
    ReplayHtml,
};

// The argument's text value; anything else fails with the argument parser's message.
Result<ExportKind> parse_export_kind(std::string_view);

std::string_view extension_of(ExportKind);
// PNG kinds arrive as Base64; SVG and HTML as text written unchanged.
bool is_base64_kind(ExportKind);

// `name` with "/" and "\" replaced by "-", then "." and the extension.
std::string suggested_file_name(std::string_view name, ExportKind);

} // namespace quillmark::exporting
