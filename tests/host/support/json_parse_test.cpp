/*
 * Pins down how the JSON wrappers limit nesting. Two helpers build text of a chosen depth, which
 * the tests feed to a throwing parser and to one that reports failure through a discarded value.
 * Text at the limit must parse, deeper text must fail as malformed text does, and ordinary values
 * must equal the library's own result.
 */
#include "support/json_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmark::support {
namespace {

using Json = nlohmann::json;

std::string nested(std::size_t depth, char open = '[', char close = ']', std::string_view inside = "")
{
    return std::string(depth, open) + std::string(inside) + std::string(depth, close);
}

// Depth 2 gives {"a":{"a":1}}; the inner 1 is needed because a member without a value is invalid.
std::string nested_objects(std::size_t depth)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"a":)";
    text += "1";
    return text + std::string(depth, '}');
}

TEST(JsonParse, NestingUpToTheLimitIsRead)
{
    for (auto const& text : { nested(max_json_depth), nested_objects(max_json_depth) }) {
        EXPECT_FALSE(parse_json_or_discarded(text).is_discarded());
        EXPECT_NO_THROW(parse_json(text));
        EXPECT_NO_THROW(parse_json<nlohmann::ordered_json>(text));
    }
    // Brackets inside strings are text, not nesting.
    auto quoted = parse_json("[\"" + nested(100'000) + "\"]");
    // 100,000 opening plus 100,000 closing brackets survive as plain characters.
    EXPECT_EQ(quoted[0].get<std::string>().size(), 200'000u);
}

TEST(JsonParse, DeeperNestingIsRefusedLikeInvalidText)
{
    struct Case {
        char const* name;
        std::string text;
    };
    // The first two cases sit one past the limit to catch an off-by-one; the last is shallow but
    // cut short, so both kinds of failure share the same checks.
    Case const cases[] = {
        { "one level too deep", nested(max_json_depth + 1) },
        { "objects one level too deep", nested_objects(max_json_depth + 1) },
        { "100,000 arrays", nested(100'000) },
        { "100,000 arrays, unclosed", std::string(100'000, '[') },
        { "100,000 objects", nested_objects(100'000) },
        { "deep inside a member", R"({"id":1,"params":)" + nested(100'000) + "}" },
        { "invalid text", "{\"a\":" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_TRUE(parse_json_or_discarded(test.text).is_discarded());
        EXPECT_TRUE(parse_json_or_discarded<nlohmann::ordered_json>(test.text).is_discarded());
        EXPECT_THROW(parse_json(test.text), Json::parse_error);
    }
}

TEST(JsonParse, RefusalNamesTheLimit)
{
    try {
        parse_json(nested(100'000));
        FAIL() << "deep text was accepted";
    } catch (Json::parse_error const& error) {
        // The number is spelled out here, so changing the limit in the message means updating this
        // text.
        EXPECT_NE(std::string(error.what()).find("nesting deeper than 256 levels"), std::string::npos) << error.what();
    }
}

TEST(JsonParse, ValuesMatchTheLibrarysParser)
{
    // 18446744073709551615 is the largest unsigned 64-bit value, which a signed integer could not
    // hold.
    for (std::string text : { R"({"b":[1,-2,3.5,"x",null,true],"a":{"c":18446744073709551615}})", "\"only\"", "0", "[]", "  {}  " })
        EXPECT_EQ(parse_json(text), Json::parse(text)) << text;
    EXPECT_TRUE(parse_json_or_discarded("[1] trailing").is_discarded());
    EXPECT_TRUE(parse_json_or_discarded("").is_discarded());
}

} // namespace
} // namespace quillmark::support
