/*
 * Wraps OpenSSL for hashing, Base64, random strings and secret comparison. The random functions
 * all draw from random_bytes(), which throws when the generator fails, while base64_decode()
 * reports bad input as nullopt. Hash, random hex and UUID output share to_hex().
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace quillmark::support {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

std::string to_hex(unsigned char const* data, std::size_t size)
{
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High nibble first: 0xAF becomes "af".
        out.push_back(hex_digits[data[i] >> 4]);
        out.push_back(hex_digits[data[i] & 0xf]);
    }
    return out;
}

std::vector<unsigned char> random_bytes(std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    // RAND_bytes returns 1 only on success; throwing keeps the zero-filled buffer from passing as
    // random.
    if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return bytes;
}

}

std::string sha256_hex(std::string_view bytes)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest {};
    SHA256(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), digest.data());
    return to_hex(digest.data(), digest.size());
}

std::string base64_encode(std::string_view bytes)
{
    // Four characters per started group of three bytes: 4 bytes give 4 * ((4 + 2) / 3) = 8.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> base64_decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    // EVP_DecodeBlock tolerates surrounding white space, so the alphabet is checked here first.
    // One '=' may stand last, or two at the end; "ab=c" is refused.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        bool padding = c == '=' && i >= text.size() - 2 && (i == text.size() - 1 || text[text.size() - 1] == '=');
        if (!alphabet && !padding)
            return std::nullopt;
    }
    std::string out(3 * (text.size() / 4), '\0');
    int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<unsigned char const*>(text.data()), static_cast<int>(text.size()));
    if (written < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: "TQ==" yields 3, and dropping 2 leaves the
    // single byte "M".
    std::size_t pad = 0;
    if (!text.empty() && text.back() == '=')
        pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    out.resize(static_cast<std::size_t>(written) - pad);
    return out;
}

std::string random_hex(std::size_t byte_count)
{
    auto bytes = random_bytes(byte_count);
    return to_hex(bytes.data(), bytes.size());
}

std::string random_alphanumeric(std::size_t length)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    out.reserve(length);
    // Rejected bytes can leave a round short, so further rounds draw until the length is reached.
    while (out.size() < length) {
        for (unsigned char byte : random_bytes(length)) {
            // 62 * 4 = 248: reject the top bytes so every character is equally likely.
            if (byte < 248 && out.size() < length)
                out.push_back(alphabet[byte % 62]);
        }
    }
    return out;
}

std::string uuid_v4()
{
    auto bytes = random_bytes(16);
    // The high nibble of byte 6 holds the version, 4; the top two bits of byte 8 hold the variant,
    // binary 10.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    auto hex = to_hex(bytes.data(), bytes.size());
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
}

bool constant_time_equals(std::string_view a, std::string_view b)
{
    // CRYPTO_memcmp needs equal lengths; its time does not depend on where the bytes differ.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace quillmark::support
