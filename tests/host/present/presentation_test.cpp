/*
 * Drives Presentation through its registered commands, as the application's windows would, on a
 * fake platform that records windows and events. A local show opens an audience window and passes
 * updates on as events, while a LAN show opens no window and merges updates into its scene store.
 * At most one show runs at a time, and stop_show ends it. The tests cover both modes, failures
 * that must leave no show behind, and comments posted by the host.
 */
#include "present/present_commands.h"

#include "fake_platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillmark::present {
namespace {

using testing::FakePlatform;

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("QUILLMARK_LAN_BIND", "127.0.0.1", 1);
        fake.windows.open("main");
        register_presentation_commands(registry, presentation);
    }

    // The callback fills a local by reference, so a command has to answer before dispatch returns.
    // If it does not, the test fails and an error result is handed back, which lets callers go on
    // without touching an empty optional. The caller argument is the label of the window that
    // issues the command.
    commands::CommandResult call(std::string const& name, Json args = Json::object(), std::string const& caller = "main")
    {
        std::optional<commands::CommandResult> answer;
        registry.dispatch(name, caller, args, [&](commands::CommandResult result) { answer = std::move(result); });
        EXPECT_TRUE(answer.has_value());
        return answer ? std::move(*answer) : commands::CommandResult(Error::from("no answer"));
    }

    // Works on a snapshot and keeps the emission order, so a test can count events of one name
    // while others are recorded too.
    std::vector<testing::EmittedEvent> events_named(std::string const& name)
    {
        std::vector<testing::EmittedEvent> found;
        for (auto& event : fake.windows.events_snapshot()) {
            if (event.event == name)
                found.push_back(event);
        }
        return found;
    }

    // The order matters: presentation is built from the platform, and the registry, whose commands
    // work on presentation, is destroyed first.
    FakePlatform fake;
    Presentation presentation { fake.platform };
    commands::CommandRegistry registry;
};

TEST_F(PresentationTest, LocalShowOpensTheAudienceWindow)
{
    auto info = call("start_show", { { "network", false }, { "screen", nullptr } });
    ASSERT_FALSE(info.is_error()) << info.error().message;
    EXPECT_EQ(info->at("id").get<std::string>().size(), 36u);
    // A local show has nobody to invite over the network, so both the invitation and the viewer
    // limit are null.
    EXPECT_TRUE(info->at("invitation").is_null());
    EXPECT_TRUE(info->at("maxViewers").is_null());
    EXPECT_EQ(info->at("commentsEnabled"), true);

    ASSERT_EQ(fake.windows.created.size(), 1u);
    auto const& spec = fake.windows.created[0];
    EXPECT_EQ(spec.label, "audience");
    EXPECT_EQ(spec.page, "audience.html");
    EXPECT_EQ(spec.title, "Quillmark · 观众窗口");
    EXPECT_EQ(spec.width, 960);
    EXPECT_EQ(spec.height, 600);
    // With a null screen the window is created but not made fullscreen.
    EXPECT_TRUE(fake.windows.fullscreen.empty());

    // A running show is not replaced. The second start fails until stop_show has been called.
    auto again = call("start_show", { { "network", false }, { "screen", nullptr } });
    ASSERT_TRUE(again.is_error());
    EXPECT_EQ(again.error().message, "请先结束当前演示");
}

TEST_F(PresentationTest, ScreenIndexPlacesTheWindowOnlyWhenTheDisplayExists)
{
    // Two displays make 0 and 1 the valid indexes, so index 1 is the last one that can be used.
    fake.displays.displays = { { .name = "A" }, { .name = "B", .x = 1920 } };
    ASSERT_FALSE(call("start_show", { { "network", false }, { "screen", 1 } }).is_error());
    EXPECT_EQ(fake.windows.placed_on_display.at("audience"), 1);
    ASSERT_FALSE(call("stop_show").is_error());

    // Clears what the first show recorded, otherwise the emptiness checks in the loop would see
    // the old placement.
    fake.windows.placed_on_display.clear();
    fake.windows.fullscreen.clear();
    // One past the end and below zero. A bad index is not an error: the show starts and its window
    // is simply left unplaced.
    for (int index : { 2, -1 }) {
        ASSERT_FALSE(call("start_show", { { "network", false }, { "screen", index } }).is_error());
        EXPECT_TRUE(fake.windows.placed_on_display.empty()) << index;
        EXPECT_TRUE(fake.windows.fullscreen.empty()) << index;
        ASSERT_FALSE(call("stop_show").is_error());
    }
}

TEST_F(PresentationTest, WindowFailureStoresNoShow)
{
    fake.windows.fail_create = true;
    auto info = call("start_show", { { "network", false }, { "screen", nullptr } });
    ASSERT_TRUE(info.is_error());
    // The window system's own message reaches the caller unchanged.
    EXPECT_EQ(info.error().message, "window creation failed");
    EXPECT_EQ(presentation.current_show(), nullptr);
    fake.windows.fail_create = false;
    // The retry would be refused as already running if the failed start had stored a show.
    EXPECT_FALSE(call("start_show", { { "network", false }, { "screen", nullptr } }).is_error());
}

TEST_F(PresentationTest, StopShowClosesTheWindowAndMaySucceedTwice)
{
    ASSERT_FALSE(call("start_show", { { "network", false }, { "screen", nullptr } }).is_error());
    auto stopped = call("stop_show");
    ASSERT_FALSE(stopped.is_error());
    EXPECT_TRUE(stopped->is_null());
    EXPECT_FALSE(fake.windows.exists("audience"));
    EXPECT_EQ(presentation.current_show(), nullptr);
    // Stopping without a show is a success, so callers need not check first.
    EXPECT_FALSE(call("stop_show").is_error());

    // A leftover audience window is closed even without a show.
    fake.windows.open("audience");
    EXPECT_FALSE(call("stop_show").is_error());
    EXPECT_FALSE(fake.windows.exists("audience"));
}

TEST_F(PresentationTest, LanShowReturnsAnInvitationAndOpensNoWindow)
{
    // A screen index is given but has no effect on a network show, as no window is created.
    auto info = call("start_show", { { "network", true }, { "screen", 0 } });
    ASSERT_FALSE(info.is_error()) << info.error().message;
    auto id = info->at("id").get<std::string>();
    auto invitation = info->at("invitation").get<std::string>();
    EXPECT_TRUE(invitation.starts_with("http://127.0.0.1:")) << invitation;
    // The id follows the # sign. Browsers do not send that part of an address in a request, so
    // opening the invitation does not put the id in the request line.
    EXPECT_TRUE(invitation.ends_with("/#" + id)) << invitation;
    EXPECT_TRUE(fake.windows.created.empty());

    // The LAN show ignores audience requests and audience updates go to its store.
    fake.windows.open("audience");
    // The command succeeds even though it does nothing here, so an open audience window sees no
    // error during a LAN show.
    EXPECT_FALSE(call("audience_ready", Json::object(), "audience").is_error());
    EXPECT_TRUE(events_named("audience-ready").empty());
    EXPECT_FALSE(call("publish_audience_update", { { "id", id }, { "update", { { "revision", 1 }, { "reset", true }, { "objects", Json::object() }, { "order", Json::array() }, { "view", Json::object() } } } }).is_error());
    EXPECT_TRUE(events_named("audience-update").empty());
    EXPECT_EQ(presentation.current_show()->lan()->scene.revision(), 1u);

    // Revision 3 after 1 skips 2. The scene's error is passed on to the caller, who learns that
    // the update was not merged.
    auto rejected = call("publish_audience_update", { { "id", id }, { "update", { { "revision", 3 }, { "reset", false } } } });
    ASSERT_TRUE(rejected.is_error());
    EXPECT_EQ(rejected.error().message, "画布更新版本不连续");
    EXPECT_FALSE(call("stop_show").is_error());
}

TEST_F(PresentationTest, LocalPublishIsReemittedToTheAudienceAndOtherIdsAreIgnored)
{
    auto info = call("start_show", { { "network", false }, { "screen", nullptr } });
    ASSERT_FALSE(info.is_error());
    auto id = info->at("id").get<std::string>();
    // This delta has no baseline before it and patches an unknown object. A LAN store would reject
    // it, but a local show relays the payload without looking at its revision or ids.
    Json update = { { "revision", 2 }, { "reset", false }, { "light", { { "x", { { "left", 1 } } } } } };
    EXPECT_FALSE(call("publish_audience_update", { { "id", id }, { "update", update } }).is_error());
    // An update for another show id is dropped silently, so one that arrives late from an earlier
    // show does no harm and raises no error.
    EXPECT_FALSE(call("publish_audience_update", { { "id", "other" }, { "update", update } }).is_error());
    auto updates = events_named("audience-update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].label, "audience");
    EXPECT_EQ(updates[0].payload, update);

    EXPECT_FALSE(call("audience_ready", Json::object(), "audience").is_error());
    auto ready = events_named("audience-ready");
    ASSERT_EQ(ready.size(), 1u);
    // The request travels from the audience to the editor window and carries the show id, which
    // the editor needs for publishing.
    EXPECT_EQ(ready[0].label, "main");
    EXPECT_EQ(ready[0].payload, id);

    // The command checks the label of its caller, so the editor window cannot issue it.
    auto wrong_caller = call("audience_ready", Json::object(), "main");
    ASSERT_TRUE(wrong_caller.is_error());
    EXPECT_EQ(wrong_caller.error().message, "仅观众窗口可请求同步");

    ASSERT_FALSE(call("stop_show").is_error());
    // The id was valid a moment ago, but after the stop it matches no show. The event count stays
    // at 1.
    EXPECT_FALSE(call("publish_audience_update", { { "id", id }, { "update", update } }).is_error());
    EXPECT_EQ(events_named("audience-update").size(), 1u);
}

TEST_F(PresentationTest, ShowStatsAndDisplays)
{
    auto stats = call("show_stats", Json::object(), "settings");
    ASSERT_FALSE(stats.is_error());
    // Without a show the counters are still answered, with zero viewers and no limit, instead of
    // an error.
    EXPECT_EQ(*stats, (Json { { "viewerCount", 0 }, { "maxViewers", nullptr } }));

    // Positions are multiplied by the scale factor: 960 * 2.0 = 1920 and -540 * 2.0 = -1080. A
    // display without a name gets a generic one.
    fake.displays.displays = { { .name = "", .x = 0, .y = 0 }, { .name = "DP-2", .x = 960, .y = -540, .scale_factor = 2.0 } };
    auto displays = call("displays");
    ASSERT_FALSE(displays.is_error());
    EXPECT_EQ(*displays, (Json { { { "name", "显示器" }, { "x", 0 }, { "y", 0 } }, { { "name", "DP-2" }, { "x", 1920 }, { "y", -1080 } } }));
}

TEST_F(PresentationTest, HostCommentsAreStoredAndEmitted)
{
    auto missing = call("post_host_comment", { { "text", "hi" }, { "danmaku", nullptr } });
    ASSERT_TRUE(missing.is_error());
    EXPECT_EQ(missing.error().message, "当前未在演示中");

    ASSERT_FALSE(call("start_show", { { "network", false }, { "screen", nullptr } }).is_error());
    // Blank text is accepted without an error but not stored, which is why the next comment has id
    // 1. The HTTP route answers 400 in the same case.
    EXPECT_FALSE(call("post_host_comment", { { "text", "   " }, { "danmaku", nullptr } }).is_error());
    EXPECT_FALSE(call("post_host_comment", { { "text", " 大家好 " }, { "danmaku", false } }).is_error());
    // The event is delivered through the UI executor, so its queue has to run before the event can
    // be seen.
    ASSERT_TRUE(fake.executor.run_ui_until([&] { return !events_named("viewer-comment").empty(); }));
    auto events = events_named("viewer-comment");
    ASSERT_EQ(events.size(), 1u);
    auto const& comment = events[0].payload;
    EXPECT_EQ(events[0].label, "main");
    EXPECT_EQ(comment["id"], 1);
    EXPECT_EQ(comment["text"], "大家好");
    EXPECT_EQ(comment["author"], "主持人");
    EXPECT_EQ(comment["danmaku"], false);
    EXPECT_EQ(comment["fromHost"], true);
    // The bound fits a Unix time in milliseconds. One in seconds would be about a thousand times
    // smaller and fail.
    EXPECT_GT(comment["ts"].get<std::uint64_t>(), 1'600'000'000'000u);
}

}
} // namespace quillmark::present
