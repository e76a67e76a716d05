/*
 * Validates Base64 text in full before passing it to the general decoder, so that a refusal can
 * name the fault and its place. The order matters: the checks on length, padding and spare bits
 * rely on the text being data symbols followed only by "=".
 */
#include "strict_base64.h"

#include "support/crypto.h"

namespace quillmark::exporting {

namespace {

int symbol_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::string invalid_symbol(std::string_view text, std::size_t offset)
{
    // The cast keeps bytes above 127 from being printed as negative numbers.
    return "Invalid symbol " + std::to_string(static_cast<unsigned char>(text[offset])) + ", offset " + std::to_string(offset) + ".";
}

}

Result<std::string> decode_strict_base64(std::string_view text)
{
    // The first "=" ends the data, and only "=" may follow: "QQ=A" fails at offset 3.
    std::size_t data_length = text.find('=');
    if (data_length == std::string_view::npos)
        data_length = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool valid = i < data_length ? symbol_value(text[i]) >= 0 : text[i] == '=';
        if (!valid)
            return Error::from(invalid_symbol(text, i));
    }
    // A single left-over symbol holds 6 bits, too few for a byte.
    if (data_length % 4 == 1)
        return Error::from("Invalid input length.");
    std::size_t expected_padding = (4 - data_length % 4) % 4;
    if (text.size() - data_length != expected_padding)
        return Error::from("Invalid padding");
    // The unused low bits of the last symbol must be zero in canonical Base64.
    if (expected_padding > 0) {
        // Two left-over symbols hold 12 bits for one byte, so 4 are spare; three hold 18 for two
        // bytes, so 2 are. "QR==" is refused because R is 17 and 17 & 0x0F is 1.
        int unused_mask = expected_padding == 2 ? 0x0F : 0x03;
        std::size_t last = data_length - 1;
        if (symbol_value(text[last]) & unused_mask)
            return Error::from("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[last])) + ", offset " + std::to_string(last) + ".");
    }
    auto decoded = support::base64_decode(text);
    if (!decoded)
        return Error::from("Invalid padding");
    return std::move(*decoded);
}

} // namespace quillmark::exporting
