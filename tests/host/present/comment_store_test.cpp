#include "present/comment_store.h"
#include "present/viewer_table.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <thread>

namespace quillmark::present {
namespace {

TEST(UnicodeText, TrimsUnicodeSpaceAndCountsScalarValues)
{
    struct Case {
        std::string_view input;
        std::string_view trimmed;
    };
    for (auto const& test : { Case { "  a b  ", "a b" }, Case { "\u3000\u00A0x\u2003\n", "x" }, Case { "\t\r\n ", "" },
             Case { "é", "é" }, Case { "\u200Bz", "\u200Bz" } /* zero-width space is not White_Space */ }) {
        EXPECT_EQ(support::trim_white_space(test.input), test.trimmed) << test.input;
    }
    EXPECT_EQ(support::first_characters("a字😀b", 3), "a字😀");
    EXPECT_EQ(support::first_characters("ab", 5), "ab");
    // A malformed byte counts as one character and is never split further.
    EXPECT_EQ(support::first_characters("\xFF\xFFxyz", 3), "\xFF\xFFx");
}

TEST(CommentStore, AuthorsDefaultsAndLimits)
{
    CommentStore store;
    EXPECT_FALSE(store.add(" \u3000 ", std::nullopt, true, Sender::Viewer));
    EXPECT_EQ(store.last_id(), 0u);

    auto viewer = store.add("hi", std::string_view("   "), true, Sender::Viewer);
    auto host = store.add("reply", std::nullopt, false, Sender::Host);
    auto named = store.add("x", std::string_view(" 小明 "), true, Sender::Viewer);
    ASSERT_TRUE(viewer && host && named);
    EXPECT_EQ(viewer->author, "观众");
    EXPECT_EQ(host->author, "主持人");
    EXPECT_TRUE(host->from_host);
    EXPECT_EQ(named->author, "小明");
    EXPECT_EQ(named->id, 3u);
    EXPECT_TRUE(named->to_json().dump().starts_with(R"({"id":3,"text":"x","author":"小明","danmaku":true,"ts":)"));
}

TEST(CommentStore, ConcurrentAddsGetUniqueIncreasingIds)
{
    CommentStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                (void)store.add("c", std::nullopt, true, Sender::Viewer);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(store.last_id(), 200u);
    auto kept = store.since(0);
    ASSERT_EQ(kept.size(), 100u);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].id, 101 + i);
}

TEST(ViewerTable, TwelveSecondsIdleStillCounts)
{
    ViewerTable table;
    auto start = ViewerTable::Clock::now();
    EXPECT_FALSE(table.touch("a", start));
    EXPECT_FALSE(table.touch("b", start + std::chrono::milliseconds(500)));
    EXPECT_TRUE(table.touch("a", start));
    EXPECT_EQ(table.count(start + std::chrono::seconds(12)), 2u);
    EXPECT_EQ(table.count(start + std::chrono::milliseconds(12'500)), 1u);
    // A viewer that aged out is new again and must start over.
    EXPECT_FALSE(table.touch("a", start + std::chrono::milliseconds(12'600)));
}

}
} // namespace quillmark::present
