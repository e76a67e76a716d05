/*
 * Checks how a command gets from a name to its handler, and what the app does with its command
 * line and menu. The registry tests send calls through a local dispatch helper, which hands the
 * result straight back, so argument checks, caller checks and the handler's run can be asserted in
 * one place. The other tests call run_mode_for and handle_menu_item directly. FakePlatform stands
 * in for windows and the URL opener and records what reached them, so a refusal is proved by an
 * empty record as well as by an error.
 */
#include "fake_platform.h"

#include "app/app_commands.h"
#include "commands/command_registry.h"
#include "app/menu.h"
#include "app/run_mode.h"

#include <gtest/gtest.h>

using namespace quillmark;
using namespace quillmark::app;
using namespace quillmark::commands;
using quillmark::testing::FakePlatform;

namespace {

// Turns the callback style of the registry into a return value. It works only for commands that
// answer before registry.dispatch returns, because `out` is read straight afterwards and must hold
// a result by then.
CommandResult dispatch(CommandRegistry const& registry, std::string const& name, Json args, std::string const& caller)
{
    std::optional<CommandResult> out;
    registry.dispatch(name, caller, args, [&](CommandResult result) { out = std::move(result); });
    return std::move(*out);
}

}

TEST(CommandTable, HoldsExactlyTheChannelVocabulary)
{
    std::set<std::string> names;
    for (auto const& spec : command_table())
        names.insert(std::string(spec.name));
    // The set drops duplicates, so equal sizes prove that no name stands in the table twice; the
    // comparison below could not show that on its own.
    EXPECT_EQ(names.size(), command_table().size());
    EXPECT_EQ(names, (std::set<std::string> { "open_file", "save_file", "save_file_to_path", "workspace", "list_folder",
                         "find_drawings", "create_subfolder", "create_drawing_in_folder", "rename_drawing", "reveal_file",
                         "recovery", "dropped_image", "document_open_queue", "get_settings", "save_settings", "open_settings",
                         "open_external_url", "start_show", "stop_show", "show_stats", "displays", "audience_ready",
                         "publish_audience_update", "post_host_comment", "mcp_status", "mcp_reply", "save_export" }));
}

TEST(ArgumentReading, ConventionsAndOrderOfChecks)
{
    CommandRegistry registry;
    int runs = 0;
    // Every command gets the same stub, which counts its runs and echoes its arguments. Any error
    // seen below therefore comes from the registry's own checks against the table and not from a
    // handler.
    for (auto const& spec : command_table())
        registry.add(spec.name, [&](Call const& call) -> CommandResult { ++runs; return call.args; });

    struct Case {
        char const* command;
        Json args;
        char const* caller;
        std::optional<std::string> error_contains;
    };
    // The rows also fix the order of checks. `create_subfolder` from "settings" lacks `dirPath`
    // and is told so, although the window matters too; `open_file` with a null path passes the
    // argument check and is then refused for its caller. "Main" is refused like "settings", so
    // window labels are compared with their case.
    for (auto const& c : std::vector<Case> {
             { "recovery", nullptr, "main", std::nullopt },                                  // no record = empty record
             { "recovery", Json::object(), "main", std::nullopt },                           // string-or-null may be absent
             { "recovery", { { "text", 5 } }, "main", "`text`" },                            // wrong type
             { "create_subfolder", { { "dir", "/x" }, { "name", "a" } }, "main", "`dirPath`" }, // no other key in its place
             { "create_subfolder", { { "name", "a" } }, "settings", "`dirPath`" },           // argument error before caller check
             { "open_file", { { "path", nullptr } }, "settings", "此窗口只支持观看" },
             { "open_file", { { "path", nullptr } }, "Main", "此窗口只支持观看" },
             { "audience_ready", nullptr, "main", "仅观众窗口可请求同步" },
             { "mcp_status", nullptr, "audience", "此窗口无权读取 MCP 状态" },
             { "mcp_status", nullptr, "settings", std::nullopt },
             { "start_show", { { "network", true }, { "screen", 1.5 } }, "main", "`screen`" },
             { "start_show", { { "network", true } }, "main", std::nullopt },
             { "mcp_reply", { { "id", "1" }, { "ok", true } }, "main", std::nullopt },        // result: any, may be absent
             { "no_such_command", nullptr, "main", "no_such_command" },
         }) {
        // The counter is shared by all stubs, so it starts again for each row.
        runs = 0;
        auto result = dispatch(registry, c.command, c.args, c.caller);
        if (c.error_contains) {
            ASSERT_TRUE(result.is_error()) << c.command;
            EXPECT_NE(result.error().message.find(*c.error_contains), std::string::npos) << result.error().message;
            // A refused call must be stopped before its handler, otherwise a window without the
            // right could still cause the effect and merely get an error back.
            EXPECT_EQ(runs, 0) << c.command;
        } else {
            ASSERT_FALSE(result.is_error()) << c.command << ": " << result.error().message;
            EXPECT_EQ(runs, 1);
        }
    }
}

TEST(OpenExternalUrl, OnlyHttpAndHttpsInLowerCase)
{
    FakePlatform fake;
    CommandRegistry registry;
    register_app_commands(registry, fake.platform);
    for (auto const* bad : { "ftp://x", "HTTP://x", "file:///etc/passwd", "mailto:a@b", "Https://x" }) {
        auto result = dispatch(registry, "open_external_url", { { "url", bad } }, "settings");
        ASSERT_TRUE(result.is_error()) << bad;
        EXPECT_EQ(result.error().message, "仅支持打开 http/https 链接");
    }
    EXPECT_TRUE(fake.opener.urls.empty());
    // The audience window may open links too. The list below then holds exactly this one URL,
    // unchanged.
    EXPECT_FALSE(dispatch(registry, "open_external_url", { { "url", "https://example.com" } }, "audience").is_error());
    EXPECT_EQ(fake.opener.urls, std::vector<std::string> { "https://example.com" });
}

TEST(RunMode, ExactSwitchAnywhere)
{
    using V = std::vector<std::string>;
    // The switch has to equal a whole argument, at any position: after a file name it counts,
    // while other case, a single dash or an added "=1" leaves the app windowed.
    EXPECT_EQ(run_mode_for(V { "--mcp" }), RunMode::McpServer);
    EXPECT_EQ(run_mode_for(V { "a.quillmark", "--mcp" }), RunMode::McpServer);
    EXPECT_EQ(run_mode_for(V { "--MCP" }), RunMode::Windowed);
    EXPECT_EQ(run_mode_for(V { "-mcp" }), RunMode::Windowed);
    EXPECT_EQ(run_mode_for(V { "--mcp=1" }), RunMode::Windowed);
    EXPECT_EQ(run_mode_for(V {}), RunMode::Windowed);
}

TEST(RunMode, HelpAndVersionPrintUnlessServing)
{
    using V = std::vector<std::string>;
    struct Case {
        V arguments;
        RunMode mode;
    };
    // `--mcp` wins over help and version even when it comes last, since a server's standard output
    // belongs to its protocol. `--version` followed by `--help` gives Version, and `-h` is a short
    // form while `-v` is not.
    for (auto const& [arguments, mode] : std::vector<Case> {
             { { "--help" }, RunMode::Help },
             { { "a.quillmark", "-h" }, RunMode::Help },
             { { "--version" }, RunMode::Version },
             { { "--version", "--help" }, RunMode::Version },
             { { "--help", "--mcp" }, RunMode::McpServer },
             { { "--version", "--mcp" }, RunMode::McpServer },
             { { "--Help" }, RunMode::Windowed },
             { { "-help" }, RunMode::Windowed },
             { { "--version=1" }, RunMode::Windowed },
             { { "-v" }, RunMode::Windowed },
         })
        EXPECT_EQ(run_mode_for(arguments), mode) << ::testing::PrintToString(arguments);
}

TEST(Menu, HostHandledIdsAndForwarding)
{
    FakePlatform fake;
    fake.windows.open("main");

    // The same id switches both ways, so the handler has to go by the window's present state: the
    // first call enters fullscreen, the second leaves it.
    handle_menu_item("toggle-fullscreen", fake.platform);
    EXPECT_TRUE(fake.windows.fullscreen.contains("main"));
    handle_menu_item("toggle-fullscreen", fake.platform);
    EXPECT_FALSE(fake.windows.fullscreen.contains("main"));

    handle_menu_item("close-tab", fake.platform); // no settings window: forwarded
    fake.windows.open("settings");
    handle_menu_item("close-tab", fake.platform); // settings open but not focused: forwarded
    fake.windows.focused = "settings";
    handle_menu_item("close-tab", fake.platform); // focused: closes only it
    EXPECT_EQ(fake.windows.closed, std::vector<std::string> { "settings" });

    handle_menu_item("save-as", fake.platform);
    auto events = fake.windows.events_snapshot();
    // Two forwarded close-tab calls and one save-as make three. The settings window was open
    // during the second call and still added no extra event, so forwarding goes to one window and
    // is no broadcast.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].payload, "close-tab");
    EXPECT_EQ(events[1].payload, "close-tab");
    EXPECT_EQ(events[2].payload, "save-as");
    for (auto const& event : events)
        EXPECT_EQ(event.event, "file-menu");
}
