#pragma once

#include "support/result.h"

#include <string>
#include <string_view>

namespace quillmark::exporting {

// Standard alphabet with canonical "=" padding, no line breaks. A refusal names what is
// wrong ("Invalid symbol 58, offset 4.", "Invalid padding", ...), so the page can show it.
Result<std::string> decode_strict_base64(std::string_view text);

} // namespace quillmark::exporting
