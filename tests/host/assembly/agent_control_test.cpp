/*
 * Drives an assembled Host against fake windows and real files in a temporary folder. Tool calls
 * leave through mcp::call_bridge_tool on a client thread while the test thread serves the UI
 * queue; plain commands go straight to the registry. The answers, and the events the fake windows
 * recorded, are then compared with what the store and the disk should hold.
 */
#include "fake_platform.h"

#include "assembly/host.h"
#include "mcp/bridge_client.h"
#include "mcp/tool_envelope.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using commands::Json;
using testing::FakePlatform;
using testing::ScopedAppData;
using testing::TemporaryFolder;

// The assembled host with its real file services, reached as an agent reaches it:
// through the bridge file and the loopback bridge.
class AgentControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("DRIFTPAD_MCP_BRIDGE");
        // FakeWindows drops events for labels that are not open, so main has to be open before a
        // test can see an event sent to it.
        m_fake.windows.open("main");
        m_host = Host::create(m_fake.platform);
        m_host->setup({}, m_folder.path().string());
    }

    // Sends the request from a second thread, because the call blocks until it is answered and the
    // host may need this thread for UI work meanwhile. A refused tool call passes the expectation
    // below: the refusal comes back as an ordinary envelope, and only a failed bridge call is an
    // error here.
    Json call(std::string const& name, Json arguments)
    {
        std::optional<Result<Json>> outcome;
        std::atomic<bool> done { false };
        std::thread client([&] {
            outcome = mcp::call_bridge_tool({ { "name", name }, { "arguments", arguments } });
            done = true;
            // run_ui_until rechecks its predicate only after running a piece of UI work, so this
            // empty job wakes it once done is set.
            m_fake.executor.post_ui([] { });
        });
        m_fake.executor.run_ui_until([&] { return done.load(); });
        client.join();
        EXPECT_FALSE(outcome->is_error()) << outcome->error().message;
        return outcome->is_error() ? Json() : outcome->value();
    }
    // Unwraps a successful envelope: the tool's own JSON travels as a string in the first content
    // item and needs a second parse.
    static Json result_of(Json const& envelope)
    {
        EXPECT_EQ(envelope["isError"], false) << envelope;
        return Json::parse(envelope["content"][0]["text"].get<std::string>());
    }
    std::vector<testing::EmittedEvent> events_named(std::string const& name) const
    {
        std::vector<testing::EmittedEvent> found;
        for (auto& event : m_fake.windows.events_snapshot()) {
            if (event.event == name)
                found.push_back(event);
        }
        return found;
    }
    // Does not serve the UI queue, and the callback writes to a local variable, so this suits only
    // commands that reply before dispatch returns.
    commands::CommandResult dispatch(std::string const& name, std::string const& caller)
    {
        std::optional<commands::CommandResult> result;
        m_host->registry().dispatch(name, caller, Json::object(), [&](commands::CommandResult r) { result = std::move(r); });
        return result.value_or(Error::from("no reply"));
    }

    // Declaration order matters: the folder exists before APPDATA points at it. Destruction runs
    // backwards, so the host goes first, then the fakes it uses, then APPDATA is restored and the
    // folder removed.
    TemporaryFolder m_folder;
    ScopedAppData m_appdata { m_folder.path() };
    FakePlatform m_fake;
    std::unique_ptr<Host> m_host;
};

TEST_F(AgentControl, WorkspaceToolsWorkOnTheRealStore)
{
    auto drawings = m_folder.path() / "drawings";
    std::filesystem::create_directories(drawings / "deep");
    std::ofstream(drawings / "deep" / "Plan.quillmark") << "{}";
    std::ofstream(drawings / "notes.txt") << "x";

    auto created = result_of(call("workspace_create", { { "name", "  Design  " } }));
    std::string id = created["created_id"];
    EXPECT_EQ(created["projects"].back()["name"], "Design");
    EXPECT_EQ(events_named("mcp-workspace-updated").back().payload, Json({ { "selectProjectId", id } }));

    // Linking the same folder twice must leave a single root, stored in canonical form.
    for (int i = 0; i < 2; ++i)
        result_of(call("workspace_link_folder", { { "project_id", id }, { "path", drawings.string() } }));
    auto listed = result_of(call("workspace_list", Json::object()));
    auto canonical = std::filesystem::canonical(drawings).string();
    EXPECT_EQ(listed["projects"].back()["roots"], Json::array({ canonical }));

    // The lower-case query has to find Plan.quillmark one level below the linked root.
    auto found = result_of(call("file_search", { { "project_id", id }, { "query", "plan" } }));
    EXPECT_EQ(found["files"], Json::array({ std::filesystem::canonical(drawings / "deep" / "Plan.quillmark").string() }));

    EXPECT_EQ(call("workspace_link_folder", { { "path", (drawings / "notes.txt").string() } }), mcp::tool_error_envelope("目标路径不是有效目录"));
    EXPECT_EQ(call("workspace_link_folder", { { "project_id", "nope" }, { "path", drawings.string() } }), mcp::tool_error_envelope("项目不存在"));
    EXPECT_EQ(call("workspace_create", { { "name", "   " } }), mcp::tool_error_envelope("项目名称不能为空"));

    // Without a project_id the link lands in the project "default", which is listed first.
    auto defaulted = result_of(call("workspace_link_folder", { { "path", drawings.string() } }));
    EXPECT_EQ(defaulted["project_id"], "default");
    EXPECT_EQ(defaulted["projects"][0]["roots"], Json::array({ canonical }));
}

TEST_F(AgentControl, FileManageOpenRefusesPicturesWithoutThePage)
{
    auto picture = m_folder.path() / "photo.png";
    std::ofstream(picture) << "png";
    EXPECT_EQ(call("file_manage", { { "action", "open" }, { "path", picture.string() } }),
        mcp::tool_error_envelope("请选择 .quillmark、.driftpad 或 .json 文件"));
    // The refusal has to come before any command is forwarded to the page.
    EXPECT_TRUE(events_named("mcp-command").empty());
}

TEST_F(AgentControl, ExitDeletesTheBridgeFileAndStatusKeepsItsCallers)
{
    auto bridge_file = m_folder.path() / "app.quillmark.desktop" / "mcp-bridge.json";
    EXPECT_TRUE(std::filesystem::exists(bridge_file));
    auto status = dispatch("mcp_status", "main");
    ASSERT_FALSE(status.is_error());
    EXPECT_EQ(status.value()["running"], true);
    EXPECT_EQ(status.value()["bridgePath"], bridge_file.string());
    EXPECT_EQ(dispatch("mcp_status", "audience").error().message, "此窗口无权读取 MCP 状态");

    // After on_exit the registry still answers, now with running false.
    m_host->on_exit();
    EXPECT_FALSE(std::filesystem::exists(bridge_file));
    EXPECT_EQ(dispatch("mcp_status", "settings").value()["running"], false);
}

} // namespace
} // namespace quillmark
