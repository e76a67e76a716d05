/*
 * Checks the crypto helpers in two ways: fixed digests and encodings are compared exactly, while
 * random output is checked only for shape, length and, for UUIDs, two calls differing.
 */
#include "support/crypto.h"

#include <gtest/gtest.h>

#include <regex>

using namespace quillmark::support;

TEST(Crypto, Sha256AndBase64KnownValues)
{
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Lengths 0 to 6 cover no, one and two padding characters; the explicit size 2 keeps the
    // leading NUL from ending the string.
    for (std::string const& text : std::vector<std::string> { "", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff", 2) }) {
        auto encoded = base64_encode(text);
        auto decoded = base64_decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(*decoded, text);
    }
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    // Bad length, a character outside the alphabet, then misplaced or excess padding.
    for (auto const* bad : { "Zm9", "Zm9v!mFy", "Zg=a", "=Zg=", "Z===" })
        EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
}

TEST(Crypto, RandomShapes)
{
    EXPECT_TRUE(std::regex_match(uuid_v4(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_NE(uuid_v4(), uuid_v4());
    EXPECT_TRUE(std::regex_match(random_alphanumeric(6), std::regex("[A-Za-z0-9]{6}")));
    // Each byte becomes two hex digits, so 32 gives 64.
    EXPECT_EQ(random_hex(32).size(), 64u);
    EXPECT_TRUE(constant_time_equals("abc", "abc"));
    EXPECT_FALSE(constant_time_equals("abc", "abd"));
    EXPECT_FALSE(constant_time_equals("abc", "ab"));
}
