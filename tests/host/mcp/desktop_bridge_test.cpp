/*
 * Drives a whole McpBridge in one process: its published bridge file, its HTTP server, the real
 * client that finds it through that file, and the tools behind it. In a typical test a client
 * thread makes a blocking tool call while the test thread runs the UI loop, sees the mcp-command
 * event sent to the page and delivers the reply by its id. Other tests write raw requests to the
 * port, or dispatch the bridge's commands through a registry. Temporary data folders keep the
 * bridge file apart from that of a running application.
 */
#include "canned_http_server.h" // brings asio in with the include-order fix
#include "fake_platform.h"
#include "memory_workspaces.h"
#include "scoped_env.h"

#include "commands/command_registry.h"
#include "mcp/bridge_client.h"
#include "mcp/mcp_bridge.h"
#include "mcp/mcp_commands.h"
#include "mcp/stdio_server.h"
#include "mcp/tool_envelope.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace quillmark::mcp {
namespace {

using namespace std::chrono_literals;
using testing::EmittedEvent;
using testing::FakePlatform;
using testing::MemoryWorkspaces;
using testing::ScopedAppData;
using testing::ScopedEnv;
using testing::TemporaryFolder;

// What the test's "page" does with one mcp-command: a reply, or silence.
using PageScript = std::function<std::optional<PageReply>(Json const& payload)>;

std::string read_file(std::filesystem::path const& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Raw bytes to the bridge, everything it answers back.
std::string raw_exchange(std::uint16_t port, std::string const& request)
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({ boost::asio::ip::address_v4::loopback(), port });
    boost::asio::write(socket, boost::asio::buffer(request));
    std::string answer;
    boost::system::error_code error;
    // Reads until the server closes, so end of file in `error` is the normal outcome. The call
    // returning at all shows that the connection was closed.
    boost::asio::read(socket, boost::asio::dynamic_buffer(answer), error);
    return answer;
}

// Gives each test a started bridge with a main window and a reply limit of 400 ms, short enough to
// let a call time out for real.
class DesktopBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fake.windows.open("main");
        m_bridge = std::make_unique<McpBridge>(m_fake.platform, m_workspaces, 400ms);
        auto started = m_bridge->start();
        ASSERT_FALSE(started.is_error()) << started.error().message;
    }

    // A tools/call through the real bridge client, while this thread plays the UI
    // thread and the page answers each mcp-command by `page`.
    Result<Json> call(std::string const& name, std::optional<Json> arguments = Json::object(), PageScript page = {})
    {
        Json params = { { "name", name } };
        if (arguments)
            params["arguments"] = *arguments;
        std::optional<Result<Json>> outcome;
        std::atomic<bool> done { false };
        // The client call blocks until the bridge answers, and page tools need the UI loop
        // meanwhile, so it cannot run on this thread.
        std::thread client([&] {
            outcome = call_bridge_tool(params);
            done = true;
            // Posted after done is set, so the UI loop has something to run and looks at its
            // condition again instead of staying idle.
            m_fake.executor.post_ui([] { });
        });
        // Events from earlier calls stay in the snapshot, so the scan starts past them and doesn't
        // answer an old command again.
        std::size_t seen = m_fake.windows.events_snapshot().size();
        m_fake.executor.run_ui_until([&] {
            auto events = m_fake.windows.events_snapshot();
            for (; seen < events.size(); ++seen) {
                // With no page script the command is passed over unanswered. A tool that needed
                // the page would then end in the timeout error, so calls without a script also
                // show that the host handled them alone.
                if (events[seen].event != "mcp-command" || !page)
                    continue;
                if (auto reply = page(events[seen].payload))
                    m_bridge->deliver_reply(events[seen].payload["id"], *reply);
            }
            return done.load();
        });
        client.join();
        return outcome.value_or(Error::from("no outcome"));
    }

    static std::string text_of(Result<Json> const& envelope)
    {
        // An EXPECT is used because ASSERT returns without a value and so can't be used in a
        // function that returns a string; the explicit check below keeps value() from being read
        // on an error.
        EXPECT_FALSE(envelope.is_error());
        return envelope.is_error() ? "" : envelope.value()["content"][0]["text"].get<std::string>();
    }
    static std::string error_of(Result<Json> const& envelope)
    {
        // The message is evaluated only when the check fails, so error() isn't read on a good
        // result. An error here means the exchange itself failed, which is different from a tool
        // reporting failure inside its envelope.
        EXPECT_FALSE(envelope.is_error()) << envelope.error().message;
        if (envelope.is_error())
            return {};
        EXPECT_EQ(envelope.value()["isError"], true) << envelope.value();
        EXPECT_EQ(envelope.value()["content"].size(), 1u);
        return envelope.value()["content"][0]["text"];
    }
    std::vector<EmittedEvent> events_named(std::string const& name) const
    {
        std::vector<EmittedEvent> found;
        for (auto& event : m_fake.windows.events_snapshot()) {
            if (event.event == name)
                found.push_back(event);
        }
        return found;
    }

    TemporaryFolder m_folder;
    // Declared after the folder whose path it takes. Members are destroyed in reverse order, so
    // the bridge, declared last, goes first while the platform and workspaces it was given still
    // exist.
    ScopedAppData m_appdata { m_folder.path() };
    // Cleared so that a value in the developer's environment can't send the client to another
    // bridge file. The stale token test sets it on purpose.
    ScopedEnv m_override { "DRIFTPAD_MCP_BRIDGE", std::nullopt };
    FakePlatform m_fake;
    MemoryWorkspaces m_workspaces;
    std::unique_ptr<McpBridge> m_bridge;
};

TEST_F(DesktopBridge, PublishesItselfInAPrivateBridgeFile)
{
    auto path = m_bridge->bridge_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, m_folder.path() / "app.quillmark.desktop" / "mcp-bridge.json");
    struct stat info {};
    ASSERT_EQ(::stat(path->c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto record = m_bridge->record();
    ASSERT_TRUE(record);
    EXPECT_NE(record->port, 0);
    // The shape of a random (version 4) UUID in lower case: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(record->token, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // Compared byte for byte, so key order, two-space indentation and the lack of a final newline
    // all count. The pid is this test's own, as the bridge runs in the same process.
    EXPECT_EQ(read_file(*path),
        "{\n  \"port\": " + std::to_string(record->port) + ",\n  \"token\": \"" + record->token + "\",\n  \"pid\": " + std::to_string(::getpid()) + "\n}");
}

TEST_F(DesktopBridge, WireAnswersCarryJsonContentTypeAndCloseTheConnection)
{
    auto port = m_bridge->record()->port;
    // The token is right, so the refusal comes from the method. No Connection header is sent
    // either, which leaves closing the connection to the server.
    auto forbidden = raw_exchange(port, "GET /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + m_bridge->record()->token + "\r\n\r\n");
    EXPECT_TRUE(forbidden.starts_with("HTTP/1.1 403")) << forbidden;
    EXPECT_NE(forbidden.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos) << forbidden;
    EXPECT_TRUE(forbidden.ends_with("\r\n\r\n{\"error\":\"Forbidden\"}")) << forbidden;

    std::string body = R"({"method":"tools/list"})";
    // Header names are not case-sensitive; the value is.
    auto listed = raw_exchange(port, "POST /rpc HTTP/1.1\r\nauthorization: Bearer " + m_bridge->record()->token
            + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(listed.starts_with("HTTP/1.1 200")) << listed;
    auto reply = Json::parse(listed.substr(listed.find("\r\n\r\n") + 4));
    EXPECT_EQ(reply["result"]["tools"].size(), 15u);
}

TEST_F(DesktopBridge, StaleTokenIsForbiddenThroughTheStdioServer)
{
    auto record = *m_bridge->record();
    auto stale = m_folder.path() / "stale.json";
    // The copy keeps the live port, so the request does reach the running bridge and is refused
    // there, rather than failing to connect.
    record.token = "00000000-0000-4000-8000-000000000000";
    ASSERT_FALSE(write_bridge_file(stale, record).is_error());
    ScopedEnv use_stale("DRIFTPAD_MCP_BRIDGE", stale.string());

    // One line of input followed by end of stream, which lets run_stdio_server return on this
    // thread.
    std::istringstream in(R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"workspace_list"}})" "\n");
    std::ostringstream out;
    run_stdio_server(in, out);
    auto answer = Json::parse(out.str());
    EXPECT_EQ(answer["id"], "a");
    // The bridge's HTTP refusal surfaces as a tool error inside an ordinary JSON-RPC result, with
    // the caller's id kept.
    EXPECT_EQ(answer["result"], tool_error_envelope("Forbidden"));
}

TEST_F(DesktopBridge, ForwardsPageToolsAndWrapsTheReply)
{
    Json seen;
    // Passing nullopt leaves the arguments key out of the request; the page must still be given an
    // empty object.
    auto envelope = call("canvas_get_state", std::nullopt, [&](Json const& payload) -> std::optional<PageReply> {
        seen = payload;
        return PageReply { true, { { "count", 0 }, { "image_base64", "QUJD" }, { "image_mime", "image/png" } }, std::nullopt };
    });
    ASSERT_FALSE(envelope.is_error()) << envelope.error().message;
    EXPECT_EQ(envelope.value(), tool_success_envelope({ { "count", 0 }, { "image_base64", "QUJD" }, { "image_mime", "image/png" } }));
    EXPECT_EQ(seen["tool"], "canvas_get_state");
    EXPECT_EQ(seen["arguments"], Json::object()); // no arguments sent
    EXPECT_TRUE(std::regex_match(seen["id"].get<std::string>(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    auto commands = events_named("mcp-command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].label, "main");
}

TEST_F(DesktopBridge, PageReplyCases)
{
    struct Case {
        PageReply reply;
        bool is_error;
        std::string text;
    };
    // A success with a null result is shown as {"ok": true}, and a result that isn't an object is
    // printed as it is. A failure without a message gets a default text; one with a message shows
    // that alone, and the {"x": 1} result beside it is dropped.
    std::vector<Case> cases {
        { { true, nullptr, std::nullopt }, false, "{\n  \"ok\": true\n}" },
        { { true, Json::array({ 1 }), std::nullopt }, false, "[\n  1\n]" },
        { { false, nullptr, std::nullopt }, true, "前端执行失败" },
        { { false, { { "x", 1 } }, "画布为空" }, true, "画布为空" },
    };
    for (auto const& [reply, is_error, text] : cases) {
        auto const& answer = reply; // clang 14 cannot capture a structured binding
        auto envelope = call("canvas_history", Json { { "action", "undo" } }, [&](Json const&) { return answer; });
        ASSERT_FALSE(envelope.is_error());
        EXPECT_EQ(envelope.value()["isError"], is_error);
        EXPECT_EQ(envelope.value()["content"][0]["text"], text);
    }
}

TEST_F(DesktopBridge, UnansweredCallTimesOutAndALateReplyIsDropped)
{
    std::string id;
    // The script notes the id but returns nothing, so the call runs into the fixture's 400 ms
    // limit. The id is then used for a reply that comes too late.
    auto envelope = call("canvas_set_view", Json::object(), [&](Json const& payload) -> std::optional<PageReply> {
        id = payload["id"];
        return std::nullopt;
    });
    // The text is fixed and mentions 15 seconds whatever limit the bridge was built with.
    EXPECT_EQ(error_of(envelope), "前端执行超时（15秒），请确认 Driftpad 主窗口已加载完成");
    ASSERT_FALSE(id.empty());
    m_bridge->deliver_reply(id, { true, nullptr, std::nullopt }); // ignored, no effect

    // The bridge still serves afterwards.
    EXPECT_EQ(text_of(call("canvas_set_view", Json::object(), [](Json const&) { return PageReply { true, { { "zoom", 1 } }, std::nullopt }; })),
        "{\n  \"zoom\": 1\n}");
}

TEST_F(DesktopBridge, NoMainWindowFailsAtOnce)
{
    m_fake.windows.close("main");
    // The message is about the missing window, not a timeout, and no event was emitted: the window
    // is looked for before anything is sent to the page.
    EXPECT_EQ(error_of(call("live_list_displays")), "Quillmark 主编辑窗口尚未就绪");
    EXPECT_TRUE(events_named("mcp-command").empty());
}

TEST_F(DesktopBridge, UnknownToolAndMissingName)
{
    // No page script is given, so the unknown name has to be rejected on the host; a forwarded
    // call would have shown the timeout text.
    EXPECT_EQ(error_of(call("canvas_explode")), "未知工具: canvas_explode");
    auto record = *m_bridge->record();
    // Sent raw because call() always puts a name in the params. A missing name is treated as an
    // empty one, so nothing follows the colon and space.
    std::string body = R"({"method":"tools/call","params":{}})";
    auto raw = raw_exchange(record.port, "POST /rpc HTTP/1.1\r\nAuthorization: Bearer " + record.token
            + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    auto reply = Json::parse(raw.substr(raw.find("\r\n\r\n") + 4));
    EXPECT_EQ(reply["result"], tool_error_envelope("未知工具: "));
}

TEST_F(DesktopBridge, FourCallsWaitForThePageAtOnce)
{
    std::vector<std::thread> clients;
    // Sized in advance so that each thread writes its own element and the vector never reallocates
    // under them.
    std::vector<Result<Json>> outcomes(4, Error::from("none"));
    std::atomic<int> finished { 0 };
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back([&, i] {
            outcomes[i] = call_bridge_tool({ { "name", "canvas_get_state" }, { "arguments", { { "n", i } } } });
            ++finished;
            m_fake.executor.post_ui([] { });
        });
    }
    // Answer only when all four are in flight together.
    bool answered = false;
    m_fake.executor.run_ui_until([&] {
        auto commands = events_named("mcp-command");
        // Holding back until four commands exist makes the calls overlap. If the bridge took them
        // one after another, the first would pass the 400 ms limit before the fourth was sent, and
        // its text would not match below.
        if (!answered && commands.size() == 4) {
            for (auto& command : commands)
                m_bridge->deliver_reply(command.payload["id"], { true, { { "n", command.payload["arguments"]["n"] } }, std::nullopt });
            answered = true;
        }
        return finished == 4;
    }, 5s);
    for (auto& client : clients)
        client.join();
    EXPECT_TRUE(answered);
    // Each reply echoes the n of its own command, so a reply matched to the wrong call would show
    // up as a different number.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(text_of(outcomes[i]), "{\n  \"n\": " + std::to_string(i) + "\n}");
}

TEST_F(DesktopBridge, HostRunWorkspaceTools)
{
    // Runs without a page script, so the answer comes from the host. Two projects are expected
    // afterwards: the default one and p1.
    auto created = call("workspace_create", Json { { "name", "Design" }, { "switch_to", false } });
    auto result = Json::parse(text_of(created));
    EXPECT_EQ(result["created_id"], "p1");
    EXPECT_EQ(result["projects"].size(), 2u);
    call("workspace_create", Json { { "name", "Next" }, { "switch_to", "yes" } }); // not false: switches
    auto updates = events_named("mcp-workspace-updated");
    ASSERT_EQ(updates.size(), 2u);
    // The event tells the page which project to select. Only a literal false suppresses that and
    // gives null; the string "yes" in the second call switches to p2.
    EXPECT_EQ(updates[0].payload, Json({ { "selectProjectId", nullptr } }));
    EXPECT_EQ(updates[1].payload, Json({ { "selectProjectId", "p2" } }));

    // A name of the wrong type is reported as missing, while a string of blanks is reported as
    // empty.
    EXPECT_EQ(error_of(call("workspace_create", Json { { "name", 5 } })), "缺少 name 参数");
    EXPECT_EQ(error_of(call("workspace_create", Json { { "name", "   " } })), "项目名称不能为空");

    // A project_id that isn't a string is ignored and the default project is used. An unknown
    // string is an error instead, as the "nope" case below shows.
    auto linked = Json::parse(text_of(call("workspace_link_folder", Json { { "path", "/data/drawings" }, { "project_id", 3 } })));
    EXPECT_EQ(linked["project_id"], "default");
    EXPECT_EQ(linked["linked_path"], "/data/drawings");
    EXPECT_EQ(linked["projects"][0]["roots"], Json::array({ "/data/drawings" }));
    EXPECT_EQ(events_named("mcp-workspace-updated").back().payload, Json::object());
    EXPECT_EQ(error_of(call("workspace_link_folder", Json::object())), "缺少 path 参数");
    EXPECT_EQ(error_of(call("workspace_unlink_folder", Json { { "path", "/x" }, { "project_id", "nope" } })), "项目不存在");
    auto unlinked = Json::parse(text_of(call("workspace_unlink_folder", Json { { "path", "/data/drawings" } })));
    EXPECT_EQ(unlinked["unlinked_path"], "/data/drawings");
    EXPECT_FALSE(unlinked.contains("linked_path"));

    auto listed = Json::parse(text_of(call("workspace_list")));
    EXPECT_EQ(listed.size(), 1u);
    // The default project, p1 and p2: the two rejected creations added nothing.
    EXPECT_EQ(listed["projects"].size(), 3u);
}

TEST_F(DesktopBridge, FileSearchDefaultsAndLimit)
{
    // More matches than the default limit, so the 50 returned files show a cut. The recorded
    // search shows that the limit was also passed down to the workspaces. A null query counts as
    // an empty one.
    m_workspaces.found_count = 80;
    auto found = Json::parse(text_of(call("file_search", Json { { "query", nullptr } })));
    EXPECT_EQ(found["project_id"], "default");
    EXPECT_EQ(found["query"], "");
    EXPECT_EQ(found["files"].size(), 50u);
    ASSERT_EQ(m_workspaces.searches.size(), 1u);
    EXPECT_EQ(m_workspaces.searches[0].limit, 50u);
}

TEST_F(DesktopBridge, FileManageOpenIsCheckedOnTheHost)
{
    auto picture = m_folder.path() / "photo.png";
    auto drawing = m_folder.path() / "plan.quillmark";
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the tool checks the file.
    std::ofstream(picture) << "png";
    std::ofstream(drawing) << "{}";

    // The picture exists, so its extension is what gets it refused. The next two cases are a
    // missing path and a path with a good extension but no file behind it.
    EXPECT_EQ(error_of(call("file_manage", Json { { "action", "open" }, { "path", picture.string() } })),
        "请选择 .quillmark、.driftpad 或 .json 文件");
    EXPECT_EQ(error_of(call("file_manage", Json { { "action", "open" } })), "open 操作必须提供 path 参数");
    EXPECT_EQ(error_of(call("file_manage", Json { { "action", "open" }, { "path", (m_folder.path() / "gone.quillmark").string() } })),
        "No such file or directory");
    // None of the three refusals reached the page.
    EXPECT_TRUE(events_named("mcp-command").empty());

    Json forwarded;
    auto opened = call("file_manage", Json { { "action", "open" }, { "path", drawing.string() } }, [&](Json const& payload) {
        forwarded = payload;
        return PageReply { true, { { "opened", true } }, std::nullopt };
    });
    EXPECT_EQ(opened.value()["isError"], false);
    // The page receives the arguments exactly as the client sent them, while the authorization is
    // recorded under the canonical path, with symbolic links resolved.
    EXPECT_EQ(forwarded["arguments"], Json({ { "action", "open" }, { "path", drawing.string() } }));
    EXPECT_TRUE(m_workspaces.files.is_authorized(std::filesystem::canonical(drawing).string()));

    // Other actions go to the page unchecked.
    call("file_manage", Json { { "action", "save" }, { "path", "/nowhere/x.png" } }, [](Json const&) { return PageReply { true, nullptr, std::nullopt }; });
    // The accepted open and the save; a path that doesn't exist and has a picture extension is no
    // obstacle for save.
    EXPECT_EQ(events_named("mcp-command").size(), 2u);
}

TEST_F(DesktopBridge, StopDeletesTheBridgeFileAndEndsServing)
{
    // Copied before stopping, since bridge_path() is empty afterwards and the test still has to
    // look for the file.
    auto path = *m_bridge->bridge_path();
    m_bridge->stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(m_bridge->running());
    EXPECT_FALSE(m_bridge->bridge_path());
    // With its file gone the client can't find a bridge and returns an error, which
    // tool_result_envelope turns into the envelope that error_of expects.
    EXPECT_EQ(error_of(tool_result_envelope(call_bridge_tool({ { "name", "workspace_list" } }))),
        "未找到 Quillmark 运行时桥接信息，请先启动 Quillmark 桌面应用");
    m_bridge->stop(); // twice is harmless
}

TEST_F(DesktopBridge, StopWakesACallWaitingForThePage)
{
    // The limit of a minute is far above the 10 s allowed below, so a quick return can only come
    // from stop() and not from the reply timing out.
    auto waiting = std::make_unique<McpBridge>(m_fake.platform, m_workspaces, std::chrono::milliseconds(60'000));
    // Its own data folder, so the fixture's bridge file stays.
    TemporaryFolder other;
    ScopedAppData appdata(other.path());
    ASSERT_FALSE(waiting->start().is_error());
    // Port and token are copied first so that the client thread doesn't touch the bridge while
    // this thread stops it.
    auto port = waiting->record()->port;
    auto token = waiting->record()->token;
    std::thread client([&] {
        std::string body = R"({"method":"tools/call","params":{"name":"canvas_get_state"}})";
        raw_exchange(port, "POST /rpc HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    // Waits until the command has been sent to the page, so the call is in flight when stop()
    // runs. No reply is ever delivered.
    m_fake.executor.run_ui_until([&] { return !events_named("mcp-command").empty(); }, 5s);
    auto started = std::chrono::steady_clock::now();
    waiting->stop();
    client.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// Runs the registered commands as a named window would. The bridge is built but not started here,
// so that a test can first arrange the conditions its start should meet.
class McpCommands : public ::testing::Test {
protected:
    commands::CommandResult dispatch(std::string const& name, std::string const& caller, Json args = Json::object())
    {
        // The callback writes to a local, so a command has to reply before dispatch returns;
        // otherwise the result is the "no reply" error.
        std::optional<commands::CommandResult> result;
        m_registry.dispatch(name, caller, args, [&](commands::CommandResult r) { result = std::move(r); });
        return result.value_or(Error::from("no reply"));
    }

    TemporaryFolder m_folder;
    ScopedAppData m_appdata { m_folder.path() };
    FakePlatform m_fake;
    MemoryWorkspaces m_workspaces;
    McpBridge m_bridge { m_fake.platform, m_workspaces };
    commands::CommandRegistry m_registry;
};

TEST_F(McpCommands, StatusWhileRunningAndAfterStop)
{
    register_mcp_commands(m_registry, m_bridge);
    ASSERT_FALSE(m_bridge.start().is_error());
    auto status = dispatch("mcp_status", "settings");
    ASSERT_FALSE(status.is_error()) << status.error().message;
    auto binary = executable_path();
    ASSERT_TRUE(binary);
    // The snippet starts this same executable with --mcp. In these nested braces a list of pairs
    // that begin with a string becomes an object, whereas { "--mcp" } becomes a one-element array.
    EXPECT_EQ(status.value(), Json({
                                  { "running", true },
                                  { "port", m_bridge.record()->port },
                                  { "bridgePath", m_bridge.bridge_path()->string() },
                                  { "binaryPath", *binary },
                                  { "configSnippet", { { "mcpServers", { { "quillmark", { { "command", *binary }, { "args", { "--mcp" } } } } } } } },
                              }));
    // Reading the status depends on the calling window: settings and main may, audience may not.
    EXPECT_EQ(dispatch("mcp_status", "audience").error().message, "此窗口无权读取 MCP 状态");

    m_bridge.stop();
    auto stopped = dispatch("mcp_status", "main").value();
    EXPECT_EQ(stopped["running"], false);
    EXPECT_TRUE(stopped["bridgePath"].is_null());
}

TEST_F(McpCommands, FailedStartStillGivesAUsableConfiguration)
{
    register_mcp_commands(m_registry, m_bridge);
    auto blocker = m_folder.path() / "not-a-folder";
    std::ofstream(blocker) << "x";
    // The data folder is pointed at a regular file, so the bridge can't create its own folder
    // beneath it and start() has to fail.
    ScopedAppData broken(blocker);
    auto started = m_bridge.start();
    ASSERT_TRUE(started.is_error());
    EXPECT_FALSE(started.error().message.empty());

    auto status = dispatch("mcp_status", "main").value();
    EXPECT_EQ(status["running"], false);
    EXPECT_TRUE(status["port"].is_null());
    EXPECT_TRUE(status["bridgePath"].is_null());
    // The configuration depends on the executable's path and not on a running bridge, so it is
    // still filled in while port and bridgePath are null.
    EXPECT_EQ(status["configSnippet"]["mcpServers"]["quillmark"]["args"], Json::array({ "--mcp" }));
    EXPECT_EQ(status["configSnippet"]["mcpServers"]["quillmark"]["command"], status["binaryPath"]);
}

TEST_F(McpCommands, ReplyChecksCallerAndIgnoresUnknownIds)
{
    register_mcp_commands(m_registry, m_bridge);
    // An id that no call is waiting for is accepted and has no effect, so a page that answers
    // after a timeout doesn't get an error.
    Json reply = { { "id", "no-such-call" }, { "ok", true }, { "result", nullptr }, { "error", nullptr } };
    auto accepted = dispatch("mcp_reply", "main", reply);
    ASSERT_FALSE(accepted.is_error()) << accepted.error().message;
    EXPECT_TRUE(accepted.value().is_null());
    // The settings window may read the status but may not answer for the page.
    EXPECT_EQ(dispatch("mcp_reply", "settings", reply).error().message, "此窗口只支持观看");
}

// Without an executable path there is no command to put in the snippet, so configSnippet is null
// as a whole rather than an object with a null command.
TEST(McpStatusRecord, NullsWithoutBinary)
{
    EXPECT_EQ(mcp_status_record(false, std::nullopt, std::nullopt, std::nullopt),
        Json({ { "running", false }, { "port", nullptr }, { "bridgePath", nullptr }, { "binaryPath", nullptr }, { "configSnippet", nullptr } }));
}

} // namespace
} // namespace quillmark::mcp
