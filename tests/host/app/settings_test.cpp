/*
 * Follows the settings record through the app commands: read from settings.json, normalised on
 * save, written back, announced to open windows and used for the content security policy. The
 * fixture points the application data folder at a temporary one, so the tests can plant a file,
 * call a command and compare the bytes on disk. Loading and saving differ on purpose: a load keeps
 * an out-of-range number that a save would clamp. The relay address is checked on both paths,
 * because it ends up in the policy.
 */
#include "fake_platform.h"
#include "file_bytes.h"

#include "app/app_commands.h"
#include "app/config.h"
#include "app/relay_address.h"
#include "app/settings.h"
#include "support/app_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quillmark;
using namespace quillmark::app;
using namespace quillmark::commands;
using quillmark::testing::FakePlatform;
using quillmark::testing::ScopedAppData;
using quillmark::testing::TemporaryFolder;
using quillmark::testing::read_bytes;
using quillmark::testing::write_bytes;

namespace {

Json defaults_record()
{
    return settings_to_json(AppSettings {});
}

struct SettingsCommands : ::testing::Test {
    // The order of the members matters: `appdata` and `file` are both built from temp.path(), so
    // `temp` has to come first, and it is also destroyed last.
    TemporaryFolder temp;
    ScopedAppData appdata { temp.path() };
    FakePlatform fake;
    CommandRegistry registry;
    std::filesystem::path file = temp.path() / support::application_identifier / "settings.json";

    SettingsCommands() { register_app_commands(registry, fake.platform); }

    CommandResult call(std::string const& name, Json args, std::string const& caller = "main")
    {
        return fake.dispatch(registry, name, std::move(args), caller);
    }
};

}

TEST_F(SettingsCommands, MissingFileGivesDefaultsWithoutWritingFromEveryWindow)
{
    // Reading is open to all three windows, unlike `open_settings`, which the audience window is
    // refused further down.
    for (auto const* caller : { "main", "settings", "audience" }) {
        auto result = call("get_settings", nullptr, caller);
        ASSERT_FALSE(result.is_error()) << result.error().message;
        EXPECT_EQ(result.value(), defaults_record());
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SettingsCommands, SaveNormalisesStoresInOrderAndAnnounces)
{
    fake.windows.open("main");
    fake.windows.open("audience");
    // Starts from a valid record and spoils single values, so each result below can be traced to
    // one rule. Stroke width 0 rises to 1 and 250 tabs drop to 100; "zh-CN", "Grid" and "Dark" are
    // not known spellings and fall back to "auto", "paper" and "light".
    Json requested = defaults_record();
    requested["defaultStrokeWidth"] = 0;
    requested["maxOpenTabs"] = 250;
    requested["language"] = "zh-CN";
    requested["defaultBackground"] = "Grid";
    requested["appearance"] = "Dark";
    requested["chromeTheme"] = "light";

    auto result = call("save_settings", { { "settings", requested } }, "settings");
    ASSERT_FALSE(result.is_error()) << result.error().message;
    EXPECT_EQ(result.value()["defaultStrokeWidth"], 1);
    EXPECT_EQ(result.value()["maxOpenTabs"], 100);
    EXPECT_EQ(result.value()["language"], "auto");
    EXPECT_EQ(result.value()["defaultBackground"], "paper");
    EXPECT_EQ(result.value()["appearance"], "light");
    EXPECT_EQ(result.value()["chromeTheme"], "light");

    // Compares the whole file, which fixes the order of the members, the indent of two spaces and
    // the missing newline at the end.
    EXPECT_EQ(read_bytes(file),
        "{\n  \"launchMode\": \"launcher\",\n  \"appearance\": \"light\",\n  \"chromeTheme\": \"light\",\n"
        "  \"language\": \"auto\",\n  \"defaultBackground\": \"paper\",\n  \"showRulers\": false,\n"
        "  \"defaultStrokeWidth\": 1,\n  \"autoSave\": true,\n  \"launcherView\": \"cards\",\n  \"maxOpenTabs\": 100,\n"
        "  \"relayAddress\": \"" + default_relay_address() + "\"\n}");

    auto events = fake.windows.events_snapshot();
    ASSERT_EQ(events.size(), 2u); // settings window is not open in this fixture
    EXPECT_EQ(events[0].label, "main");
    EXPECT_EQ(events[1].label, "audience");
    EXPECT_EQ(events[0].event, "settings-changed");
    // Windows are sent the normalised record, the same one the caller gets, and not the values
    // that were asked for.
    EXPECT_EQ(events[0].payload, result.value());
}

TEST(SettingsNormalise, ClampsAndKeepsKnownValues)
{
    struct Case {
        std::uint32_t stroke, tabs;
        std::string language, paper;
        std::uint32_t want_stroke, want_tabs;
        std::string want_language, want_paper;
    };
    // Both ends of each range are covered: 0 becomes 1, 500 becomes 80 for the stroke and 250
    // becomes 100 for the tabs, while 80 and 100 themselves stay. "EN" and the empty string are
    // unknown languages and become "auto".
    for (auto const& c : std::vector<Case> {
             { 0, 0, "ar", "grid", 1, 1, "ar", "grid" },
             { 500, 250, "EN", "paper", 80, 100, "auto", "paper" },
             { 80, 100, "", "", 80, 100, "auto", "paper" },
             { 5, 20, "de", "lined", 5, 20, "de", "paper" },
         }) {
        AppSettings settings;
        settings.default_stroke_width = c.stroke;
        settings.max_open_tabs = c.tabs;
        settings.language = c.language;
        settings.default_background = c.paper;
        auto normal = normalise(settings);
        EXPECT_EQ(normal.default_stroke_width, c.want_stroke);
        EXPECT_EQ(normal.max_open_tabs, c.want_tabs);
        EXPECT_EQ(normal.language, c.want_language);
        EXPECT_EQ(normal.default_background, c.want_paper);
    }
}

TEST_F(SettingsCommands, LoadRules)
{
    // Load does not clamp, applies the paper rule, fills the three optional members.
    write_bytes(file, R"({"launchMode":"blank","appearance":"dark","defaultBackground":"lined","showRulers":true,
        "defaultStrokeWidth":7,"autoSave":false,"launcherView":"list","maxOpenTabs":500,"extra":1})");
    auto loaded = call("get_settings", nullptr);
    ASSERT_FALSE(loaded.is_error()) << loaded.error().message;
    // 500 lies above the limit of 100 that a save applies, and it survives the load.
    EXPECT_EQ(loaded.value()["maxOpenTabs"], 500);
    EXPECT_EQ(loaded.value()["defaultBackground"], "paper");
    // The file has no `chromeTheme`, so it takes over the value of `appearance`, here "dark".
    EXPECT_EQ(loaded.value()["chromeTheme"], "dark");
    EXPECT_EQ(loaded.value()["language"], "auto");
    EXPECT_FALSE(loaded.value().contains("extra"));

    // Each record has one fault: `autoSave` missing, a negative width, a fractional width, text
    // for a boolean, a number for the relay address; the last is no JSON at all. They also lack
    // `maxOpenTabs`, `language` and `chromeTheme`, but that is allowed: the relay test below loads
    // a record without them.
    for (auto const* invalid : {
             R"({"launchMode":"blank","appearance":"dark","defaultBackground":"grid","showRulers":true,"defaultStrokeWidth":7,"launcherView":"list"})",
             R"({"launchMode":"blank","appearance":"dark","defaultBackground":"grid","showRulers":true,"defaultStrokeWidth":-1,"autoSave":true,"launcherView":"list"})",
             R"({"launchMode":"blank","appearance":"dark","defaultBackground":"grid","showRulers":true,"defaultStrokeWidth":1.5,"autoSave":true,"launcherView":"list"})",
             R"({"launchMode":"blank","appearance":"dark","defaultBackground":"grid","showRulers":"yes","defaultStrokeWidth":1,"autoSave":true,"launcherView":"list"})",
             R"({"launchMode":"blank","appearance":"dark","defaultBackground":"grid","showRulers":true,"defaultStrokeWidth":1,"autoSave":true,"launcherView":"list","relayAddress":8790})",
             "{not json",
         }) {
        write_bytes(file, invalid);
        auto result = call("get_settings", nullptr);
        EXPECT_TRUE(result.is_error()) << invalid;
        EXPECT_EQ(read_bytes(file), invalid) << "a bad file is never repaired by a read";
    }
}

TEST_F(SettingsCommands, SaveFailsWhenTheDataFolderIsAFile)
{
    fake.windows.open("main");
    write_bytes(file, "{\"old\":true}");
    write_bytes(temp.path() / "blocker", "x");
    // The data folder now points at a regular file, beneath which no folder can be created, so the
    // write has to fail.
    ScopedAppData blocked { temp.path() / "blocker" };
    auto result = call("save_settings", { { "settings", defaults_record() } });
    ASSERT_TRUE(result.is_error());
    // The main window is open and would have received an event. None arrives, so a failed save is
    // not announced and windows don't take up settings that were never stored.
    EXPECT_TRUE(fake.windows.events_snapshot().empty());
}

TEST_F(SettingsCommands, SaveRejectsAMalformedRecordAsAnArgumentError)
{
    // A missing member is refused, whereas a value out of range is normalised. The error names
    // both the command and the argument, and no file is created.
    Json requested = defaults_record();
    requested.erase("autoSave");
    auto result = call("save_settings", { { "settings", requested } });
    ASSERT_TRUE(result.is_error());
    EXPECT_NE(result.error().message.find("save_settings"), std::string::npos);
    EXPECT_NE(result.error().message.find("settings"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SettingsCommands, OpenSettingsCreatesOnceThenFocuses)
{
    // The stored dark appearance has to reach the new window's background, which is checked below
    // through its red part, 28.
    write_bytes(file, serialise_settings([] { AppSettings s; s.appearance = "dark"; return s; }()));
    ASSERT_FALSE(call("open_settings", nullptr).is_error());
    ASSERT_FALSE(call("open_settings", nullptr).is_error());
    ASSERT_EQ(fake.windows.created.size(), 1u);
    EXPECT_EQ(fake.windows.created[0].title, "Quillmark 设置");
    EXPECT_EQ(fake.windows.created[0].width, 600);
    ASSERT_TRUE(fake.windows.created[0].background.has_value());
    EXPECT_EQ(fake.windows.created[0].background->red, 28);
    // Two calls, one window created and one presented: the second call found the window open and
    // only brought it forward.
    EXPECT_EQ(fake.windows.presented, std::vector<std::string> { "settings" });

    auto refused = call("open_settings", nullptr, "audience");
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error().message, "此窗口只支持观看");
}

TEST(RelayAddress, OnlyOriginsAndPlainHttpOnlyOnLoopback)
{
    struct Case {
        char const* text;
        char const* want; // nullptr: refused
    };
    // Accepted addresses are reduced to a bare origin: scheme and host in lower case, trailing
    // slashes dropped, port kept, wss turned into https and ws into http. The loopback test looks
    // at the whole host, so "127.0.0.1.evil.example" does not pass for 127.0.0.1. Ports 0 and
    // 70000 and an empty port are refused.
    for (auto const& c : std::vector<Case> {
             { "https://relay.school.example", "https://relay.school.example" },
             { "HTTPS://Relay.School.Example:8443///", "https://relay.school.example:8443" },
             { "wss://relay.school.example", "https://relay.school.example" },
             { "http://127.0.0.1:8790", "http://127.0.0.1:8790" },
             { "ws://localhost:8790/", "http://localhost:8790" },
             { "http://[::1]:8790", "http://[::1]:8790" },
             { "http://relay.school.example", nullptr },
             { "http://192.168.1.5:8790", nullptr },
             { "http://127.0.0.1.evil.example", nullptr },
             { "ftp://relay.school.example", nullptr },
             { "relay.school.example", nullptr },
             { "https://relay.school.example/rooms", nullptr },
             { "https://user@relay.school.example", nullptr },
             { "https://relay.school.example?x=1", nullptr },
             { "https://relay.school.example:0", nullptr },
             { "https://relay.school.example:70000", nullptr },
             { "https://relay.school.example:", nullptr },
             { "https://relay.example; script-src *", nullptr },
             { "https://[fe80::1]", nullptr },
             { "https://", nullptr },
         }) {
        auto got = canonical_relay_address(c.text);
        if (c.want)
            EXPECT_EQ(got.value_or("<refused>"), c.want) << c.text;
        else
            EXPECT_FALSE(got.has_value()) << c.text << " → " << *got;
    }
}

TEST_F(SettingsCommands, RelayAddressIsCheckedOnLoadAndSaveAndReachesThePolicy)
{
    // The record stops right after the `relayAddress` key, so each write below appends a value and
    // the closing brace.
    std::string const base = R"({"launchMode":"launcher","appearance":"light","defaultBackground":"paper","showRulers":false,)"
                             R"("defaultStrokeWidth":5,"autoSave":true,"launcherView":"cards","relayAddress":)";
    write_bytes(file, base + R"("http://127.0.0.1:8790/"})");
    auto loaded = call("get_settings", nullptr);
    ASSERT_FALSE(loaded.is_error()) << loaded.error().message;
    EXPECT_EQ(loaded.value()["relayAddress"], "http://127.0.0.1:8790");
    // The policy needs the address twice, as http and as ws, since requests and sockets are
    // separate sources there.
    EXPECT_NE(content_security_policy().find("connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:8790 ws://127.0.0.1:8790"), std::string::npos)
        << content_security_policy();

    // A relay on another machine without TLS would expose the room's metadata: the build's relay instead.
    write_bytes(file, base + R"("http://10.0.0.7:8790"})");
    loaded = call("get_settings", nullptr);
    ASSERT_FALSE(loaded.is_error());
    EXPECT_EQ(loaded.value()["relayAddress"], default_relay_address());

    Json requested = defaults_record();
    // The wss form is stored as https, and the policy derives the wss source from it again.
    requested["relayAddress"] = "wss://relay.school.example:8443/";
    auto saved = call("save_settings", { { "settings", requested } });
    ASSERT_FALSE(saved.is_error()) << saved.error().message;
    EXPECT_EQ(saved.value()["relayAddress"], "https://relay.school.example:8443");
    EXPECT_NE(content_security_policy().find(" https://relay.school.example:8443 wss://relay.school.example:8443"), std::string::npos);

    // Spaces separate sources in a policy, so this text would add a keyword of its own if it were
    // copied in. The save still succeeds, with the default address in its place.
    requested["relayAddress"] = "https://relay.example 'unsafe-inline'";
    saved = call("save_settings", { { "settings", requested } });
    ASSERT_FALSE(saved.is_error());
    EXPECT_EQ(saved.value()["relayAddress"], default_relay_address());
    // ends_with shows that nothing follows the default relay's sources, so no part of the refused
    // text is left at the end.
    EXPECT_TRUE(content_security_policy().ends_with("http://ipc.localhost " + relay_connect_sources(default_relay_address())));
}
