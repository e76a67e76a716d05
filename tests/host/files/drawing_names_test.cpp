/*
 * Checks the rules for drawing names and the text helpers beside them. Tables pair each input with
 * the expected verdict, and the input is printed on failure so the broken row can be found.
 */
#include "files/drawing_names.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace quillmark::files;
using namespace quillmark::support;

TEST(DrawingNames, ExtensionRule)
{
    // The two verdicts differ for JSON, which counts as a drawing but is not launchable. Case is
    // ignored, and a name that is just ".quillmark" has no extension.
    struct Case {
        char const* path;
        bool drawing;
        bool launchable;
    };
    Case const cases[] = {
        { "/a/plan.quillmark", true, true },
        { "/a/plan.QUILLMARK", true, true },
        { "/a/plan.DriftPad", true, true },
        { "/a/plan.json", true, false },
        { "/a/plan.JSON", true, false },
        { "/a/plan.quillmark.bak", false, false },
        { "/a/plan", false, false },
        { "/a/.quillmark", false, false },
        { "/a/plan.", false, false },
        { "/a/plan.png", false, false },
        { "/a/plan.xquillmark", false, false },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(is_drawing(c.path), c.drawing) << c.path;
        EXPECT_EQ(is_launchable_drawing(c.path), c.launchable) << c.path;
    }
}

TEST(DrawingNames, NameCheck)
{
    struct Case {
        char const* name;
        bool valid;
    };
    // Reserved device names are matched on the part before the dot, ignoring case and trailing
    // spaces: "Con .txt" reduces to "con" and is refused. "console" and "COM0" pass because they
    // are not reserved, while superscript digits count like plain ones.
    Case const cases[] = {
        { "Plan", true },
        { "plan.JSON", true },
        { "会议 纪要", true },
        { "a.b.c", true },
        { "COM0", true },
        { "console", true },
        { "CONx", true },
        { "", false },
        { "a/b", false },
        { "a\\b", false },
        { "a..b", false },
        { "..", false },
        { "ends.", false },
        { "what?", false },
        { "a*b", false },
        { "a:b", false },
        { "a<b", false },
        { "a>b", false },
        { "a|b", false },
        { "say \"hi\"", false },
        { "tab\there", false },
        { "del\x7f", false },
        { "c1\xc2\x85", false }, // U+0085
        { "c1\xc2\x9f", false }, // U+009F
        { "CON", false },
        { "con.quillmark", false },
        { "Con .txt", false },
        { "nul", false },
        { "PRN", false },
        { "aux.json", false },
        { "COM1", false },
        { "lpt9.quillmark", false },
        { "LPT\u00b9", false },
        { "com\u00b3.json", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_valid_name(c.name), c.valid) << c.name;
}

TEST(DrawingNames, DrawingSuffixAndText)
{
    EXPECT_TRUE(has_drawing_suffix("plan.JSON"));
    EXPECT_TRUE(has_drawing_suffix("b.quillmark"));
    EXPECT_FALSE(has_drawing_suffix("Plan"));
    EXPECT_FALSE(has_drawing_suffix("plan.quillmark.txt"));

    // The ideographic space U+3000 and the no-break space U+00A0 are trimmed as well as ASCII
    // blanks.
    EXPECT_EQ(trim_white_space(" \t\u3000名字\u00a0 "), "名字");
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(unicode_lower("ÄBC Ω QUILL"), "äbc ω quill");
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    EXPECT_EQ(lossy_utf8("a\xff" "b"), "a\uFFFD" "b");
    EXPECT_FALSE(is_valid_utf8("\xc0\x80")); // overlong
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80")); // surrogate
    EXPECT_TRUE(is_valid_utf8("画稿 ✓"));
}
