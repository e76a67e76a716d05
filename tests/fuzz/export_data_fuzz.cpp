// What the page sends to save an export: the kind's text, the drawing's name and the
// data. Strict Base64 accepts only the one canonical spelling of some bytes, and the
// suggested file name never carries a folder separator.
#include "fuzz_support.h"

#include "export/export_kind.h"
#include "export/strict_base64.h"
#include "support/crypto.h"

using namespace quillmark::exporting;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto parts = quillmark::fuzz::split_input(quillmark::fuzz::input_text(data, size));
    auto payload = parts.back();
    auto decoded = decode_strict_base64(payload);
    if (decoded.is_error()) {
        FUZZ_CHECK(!decoded.error().message.empty());
    } else {
        FUZZ_CHECK(quillmark::support::base64_encode(*decoded) == payload);
        auto lenient = quillmark::support::base64_decode(payload);
        FUZZ_CHECK(lenient && *lenient == *decoded);
    }

    if (parts.size() >= 3) {
        auto kind = parse_export_kind(parts[0]);
        if (!kind.is_error()) {
            auto name = suggested_file_name(parts[1], *kind);
            FUZZ_CHECK(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
            FUZZ_CHECK(name.ends_with(std::string(".") + std::string(extension_of(*kind))));
        }
    }
    return 0;
}
