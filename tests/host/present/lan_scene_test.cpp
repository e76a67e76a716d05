/*
 * Exercises LanScene, which merges numbered canvas updates into one full record and keeps recent
 * deltas as text for viewers that are slightly behind. A baseline (reset true) replaces the
 * record, while a delta (reset false) must carry the next revision. Reading with the last revision
 * a viewer has seen gives nothing, the missing deltas, or the full record. The tests cover
 * rejection without side effects, the merge of each kind of member, and the limits on the history.
 */
#include "present/lan_scene.h"

#include <gtest/gtest.h>

namespace quillmark::present {
namespace {

// Builds a complete record that merge accepts without a predecessor. The other tests lean on its
// details: objects a and b, view members x and y, and a stroke with id 3 and exactly two points.
Json baseline(std::uint64_t revision)
{
    return {
        { "revision", revision },
        { "reset", true },
        { "view", { { "zoom", 1 }, { "x", 0 }, { "y", 0 } } },
        { "order", { "a", "b" } },
        { "objects", { { "a", { { "type", "rect" }, { "left", 1 } } }, { "b", { { "type", "path" }, { "left", 2 } } } } },
        { "extras", Json::object() },
        { "stroke", { { "id", 3 }, { "kind", "normal" }, { "points", { { { "x", 0 }, { "y", 0 } }, { { "x", 1 }, { "y", 1 } } } } } },
        { "pointer", nullptr },
    };
}

// Writes revision and reset last, so they replace same-named entries in members and the result is
// a delta whatever the caller passes.
Json delta(std::uint64_t revision, Json members = Json::object())
{
    members["revision"] = revision;
    members["reset"] = false;
    return members;
}

// A fatal assertion here leaves only this helper, not the calling test.
void load_baseline(LanScene& scene, std::uint64_t revision = 1)
{
    ASSERT_EQ(scene.merge(baseline(revision)).value(), revision);
}

// Each case runs on a fresh scene at revision 1, so the next valid delta is 2 and a case differs
// from an acceptable update only in the fault it is named for.
TEST(LanScene, RejectsInvalidUpdatesAndChangesNothing)
{
    struct Case {
        char const* name;
        Json update;
        char const* message;
    };
    Json const point = { { "x", 5 }, { "y", 5 } };
    // Several cases put a valid change beside the bad one: "light names unknown id" also moves a
    // to 9 and adds c. If merge wrote members as it went, the comparison with the earlier record
    // would catch it. The tail cases depend on the stored stroke: id 4 does not match 3, and from
    // 3 lies past its two points. A tail sent together with a stroke is refused even though its id
    // matches the stored one.
    std::vector<Case> cases = {
        { "no revision", { { "reset", false } }, "缺少画布版本" },
        { "zero revision", { { "revision", 0 }, { "reset", false } }, "缺少画布版本" },
        { "negative revision", { { "revision", -2 }, { "reset", false } }, "缺少画布版本" },
        { "text revision", { { "revision", "2" }, { "reset", false } }, "缺少画布版本" },
        { "no reset", { { "revision", 2 } }, "缺少同步类型" },
        { "reset not boolean", { { "revision", 2 }, { "reset", 1 } }, "缺少同步类型" },
        { "baseline without objects", { { "revision", 2 }, { "reset", true }, { "order", Json::array() }, { "view", Json::object() } }, "缺少完整画布数据" },
        { "baseline with array view", { { "revision", 2 }, { "reset", true }, { "objects", Json::object() }, { "order", Json::array() }, { "view", Json::array() } }, "缺少完整画布数据" },
        { "gap", delta(3), "画布更新版本不连续" },
        { "light not object", delta(2, { { "light", Json::array() } }), "无效对象属性" },
        { "light names unknown id", delta(2, { { "objects", { { "c", { { "type", "rect" } } } } }, { "light", { { "a", { { "left", 9 } } }, { "zz", { { "left", 1 } } } } } }), "缺少对象属性基线" },
        { "light entry not object", delta(2, { { "light", { { "a", 4 } } } }), "缺少对象属性基线" },
        { "order with number", delta(2, { { "light", { { "a", { { "left", 9 } } } } }, { "order", { "a", 7 } } }), "无效画布顺序" },
        { "order not array", delta(2, { { "order", "a" } }), "无效画布顺序" },
        { "objects not object", delta(2, { { "objects", Json::array() } }), "无效对象数据" },
        { "object record not object", delta(2, { { "objects", { { "a", { { "left", 3 } } }, { "c", "rect" } } } }), "无效对象数据" },
        { "tail without from", delta(2, { { "strokeTail", { { "id", 3 }, { "points", Json::array() } } } }), "无效笔迹位置" },
        { "tail negative from", delta(2, { { "strokeTail", { { "id", 3 }, { "from", -1 }, { "points", Json::array() } } } }), "无效笔迹位置" },
        { "tail with stroke", delta(2, { { "stroke", nullptr }, { "strokeTail", { { "id", 3 }, { "from", 1 }, { "points", { point } } } } }), "缺少笔迹基线" },
        { "tail other stroke id", delta(2, { { "strokeTail", { { "id", 4 }, { "from", 1 }, { "points", { point } } } } }), "缺少笔迹基线" },
        { "tail from beyond points", delta(2, { { "strokeTail", { { "id", 3 }, { "from", 3 }, { "points", { point } } } } }), "缺少笔迹基线" },
        { "tail points not array", delta(2, { { "strokeTail", { { "id", 3 }, { "from", 1 }, { "points", point } } } }), "缺少笔迹基线" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        LanScene scene;
    load_baseline(scene);
        // Takes both views of the state, the record and the serialized text, because a failed
        // merge must leave neither of them changed.
        auto before = scene.full_record();
        auto before_text = scene.read(0);
        auto result = scene.merge(test.update);
        ASSERT_TRUE(result.is_error());
        EXPECT_EQ(result.error().message, test.message);
        EXPECT_EQ(scene.full_record(), before);
        EXPECT_EQ(scene.revision(), 1u);
        EXPECT_EQ(scene.history_size(), 0u);
        EXPECT_EQ(*scene.read(0), *before_text);
    }
}

// Revision 1 would follow an initial 0, yet a delta needs a record to build on and is refused as a
// gap. Until a baseline arrives, read returns null rather than an empty array.
TEST(LanScene, DeltaBeforeAnyBaselineIsRejected)
{
    LanScene scene;
    auto result = scene.merge(delta(1));
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error().message, "画布更新版本不连续");
    EXPECT_EQ(scene.read(0), nullptr);
}

TEST(LanScene, RepeatedOrOlderRevisionsAreAcceptedWithoutEffect)
{
    LanScene scene;
    load_baseline(scene, 5);
    ASSERT_EQ(scene.merge(delta(6, { { "light", { { "a", { { "left", 50 } } } } } })).value(), 6u);
    auto record = scene.full_record();
    // A stale update is a success with value 0, which cannot be confused with an applied one
    // because revision 0 is itself rejected. The different content, left 99, is dropped.
    EXPECT_EQ(scene.merge(delta(6, { { "light", { { "a", { { "left", 99 } } } } } })).value(), 0u);
    // The reset flag does not let an older baseline roll the scene back from 6 to 3.
    EXPECT_EQ(scene.merge(baseline(3)).value(), 0u);
    EXPECT_EQ(scene.full_record(), record);
    EXPECT_EQ(scene.revision(), 6u);
}

TEST(LanScene, DeltaMergesIntoFullRecord)
{
    LanScene scene;
    load_baseline(scene);
    // Covers the different merge rules in one delta. Entries under objects are stored under their
    // ids, light patches single properties of a known object, view is replaced as a whole, and a
    // member with no special meaning, custom, is kept.
    Json update = delta(2, {
                               { "objects", { { "c", { { "type", "circle" } } }, { "b", { { "type", "path" }, { "left", 20 } } } } },
                               { "light", { { "a", { { "left", 10 }, { "fill", nullptr } } } } },
                               { "view", { { "zoom", 2 } } },
                               { "pointer", { { "mode", "laser" } } },
                               { "custom", 1 },
                           });
    ASSERT_EQ(scene.merge(update).value(), 2u);
    auto full = scene.full_record();
    EXPECT_EQ(full["revision"], 2);
    EXPECT_EQ(full["reset"], true);
    // The type comes from the baseline and left from the patch. A null in light is stored as a
    // value and does not delete the property.
    EXPECT_EQ(full["objects"]["a"], (Json { { "type", "rect" }, { "left", 10 }, { "fill", nullptr } }));
    EXPECT_EQ(full["objects"]["b"]["left"], 20);
    // The stored order is still a, b at this point, so an object missing from it survives a delta
    // that brings no order of its own.
    EXPECT_EQ(full["objects"]["c"]["type"], "circle");
    // The x and y of the baseline are gone, since a new view is not merged with the old one.
    EXPECT_EQ(full["view"], (Json { { "zoom", 2 } }));
    EXPECT_EQ(full["pointer"]["mode"], "laser");
    EXPECT_EQ(full["custom"], 1);
    // The patch has been folded into objects. Left in the record, it would be sent again with
    // every full read.
    EXPECT_FALSE(full.contains("light"));

    // Removing an object travels as an order alone.
    ASSERT_EQ(scene.merge(delta(3, { { "order", { "c", "a" } } })).value(), 3u);
    full = scene.full_record();
    // The new order lists only c and a, so the record of b is dropped along with its place.
    EXPECT_FALSE(full["objects"].contains("b"));
    EXPECT_EQ(full["order"], (Json { "c", "a" }));

    // A tail replaces the points from its index on.
    ASSERT_EQ(scene.merge(delta(4, { { "strokeTail", { { "id", 3 }, { "from", 1 }, { "points", { { { "x", 7 }, { "y", 7 } }, { { "x", 8 }, { "y", 8 } } } } } } })).value(), 4u);
    // From 1 keeps point 0, overwrites the old (1,1) with (7,7) and appends (8,8), so two points
    // become three.
    EXPECT_EQ(scene.full_record()["stroke"]["points"], (Json { { { "x", 0 }, { "y", 0 } }, { { "x", 7 }, { "y", 7 } }, { { "x", 8 }, { "y", 8 } } }));
    ASSERT_EQ(scene.merge(delta(5, { { "stroke", nullptr } })).value(), 5u);
    EXPECT_TRUE(scene.full_record()["stroke"].is_null());

    // The merged record is itself a valid baseline for a fresh store.
    LanScene copy;
    // An empty store takes revision 5 at once, because a baseline needs no revision 4 before it.
    EXPECT_EQ(copy.merge(scene.full_record()).value(), 5u);
}

TEST(LanScene, ReadFollowsTheHistoryRule)
{
    LanScene scene;
    EXPECT_EQ(scene.read(0), nullptr);
    ASSERT_EQ(scene.merge(baseline(1)).value(), 1u);
    // Leaves deltas 2, 3 and 4 in the history on top of baseline 1.
    for (std::uint64_t revision = 2; revision <= 4; ++revision)
        ASSERT_EQ(scene.merge(delta(revision, { { "light", { { "a", { { "left", revision } } } } } })).value(), revision);

    // A viewer at the current revision has nothing to fetch, and null says so.
    EXPECT_EQ(scene.read(4), nullptr);

    auto one_behind = scene.read(3);
    ASSERT_NE(one_behind, nullptr);
    // Compares text, not parsed values: the answer is the stored delta's own serialization wrapped
    // in brackets.
    EXPECT_EQ(*one_behind, "[" + delta(4, { { "light", { { "a", { { "left", 4 } } } } } }).dump() + "]");

    // A viewer at 1 is still covered by the history and gets deltas 2, 3 and 4, oldest first, so
    // that it can apply them in turn.
    auto joined = Json::parse(*scene.read(1));
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[0]["revision"], 2);
    EXPECT_EQ(joined[2]["revision"], 4);

    // Neither value can be bridged by deltas: 0 would need a delta 1, which does not exist, and 9
    // is ahead of the current revision 4. Both get the full record as a one-element array.
    for (std::uint64_t since : { 0, 9 }) {
        auto full = Json::parse(*scene.read(since));
        ASSERT_EQ(full.size(), 1u) << since;
        EXPECT_EQ(full[0]["reset"], true);
        EXPECT_EQ(full[0]["revision"], 4);
        EXPECT_EQ(full[0]["objects"]["a"]["left"], 4);
    }
    // Built once per revision and shared.
    EXPECT_EQ(scene.read(0), scene.read(0));
    // The comparisons are between returned pointers, not texts. A new revision must produce a new
    // buffer, or viewers would keep receiving the old record.
    auto before = scene.read(0);
    ASSERT_TRUE(scene.merge(delta(5)).value());
    EXPECT_NE(scene.read(0), before);
}

TEST(LanScene, HistoryKeepsAtMost120Deltas)
{
    LanScene scene;
    load_baseline(scene, 1);
    // Revisions 2 to 122 make 121 deltas, one more than the history holds.
    for (std::uint64_t revision = 2; revision <= 122; ++revision)
        ASSERT_EQ(scene.merge(delta(revision, { { "light", { { "a", { { "left", revision } } } } } })).value(), revision);
    EXPECT_EQ(scene.history_size(), 120u);
    // Delta 2 fell out: a viewer still at the baseline gets the full record...
    auto at_baseline = Json::parse(*scene.read(1));
    ASSERT_EQ(at_baseline.size(), 1u);
    EXPECT_EQ(at_baseline[0]["reset"], true);
    EXPECT_EQ(at_baseline[0]["revision"], 122);
    // ...one that saw delta 2 still gets every later delta, in order.
    auto after_first = Json::parse(*scene.read(2));
    // 122 - 2 = 120, exactly the whole history, so this is the oldest viewer that can still catch
    // up by deltas.
    ASSERT_EQ(after_first.size(), 120u);
    EXPECT_EQ(after_first[0]["revision"], 3);
    EXPECT_EQ(after_first[119]["revision"], 122);
}

// The history is limited by size as well as by count. Two deltas of about 3 MiB fit into 8 MiB, a
// third would bring it to about 9 MiB, so only deltas 4 and 5 remain after four merges.
TEST(LanScene, HistoryKeepsAtMost8MiB)
{
    LanScene scene;
    load_baseline(scene, 1);
    std::string big(3 * 1024 * 1024, 'x');
    for (std::uint64_t revision = 2; revision <= 5; ++revision)
        ASSERT_TRUE(scene.merge(delta(revision, { { "objects", { { "a", { { "data", big } } } } } })).value());
    EXPECT_EQ(scene.history_size(), 2u);
    EXPECT_LE(scene.history_bytes(), LanScene::max_history_bytes);
    // A viewer at 2 needs delta 3, which was evicted, and falls back to the full record, while a
    // viewer at 3 needs just 4 and 5.
    EXPECT_EQ(Json::parse(*scene.read(2))[0]["reset"], true);
    EXPECT_EQ(Json::parse(*scene.read(3)).size(), 2u);
}

// Deltas from before a reset lead to a record that no longer applies, so a viewer at 2 gets the
// new baseline instead of a path through old history.
TEST(LanScene, BaselineClearsHistory)
{
    LanScene scene;
    load_baseline(scene, 1);
    ASSERT_TRUE(scene.merge(delta(2)).value());
    ASSERT_EQ(scene.merge(baseline(3)).value(), 3u);
    EXPECT_EQ(scene.history_size(), 0u);
    EXPECT_EQ(scene.history_bytes(), 0u);
    EXPECT_EQ(Json::parse(*scene.read(2))[0]["revision"], 3);
}

}
} // namespace quillmark::present
