#include "canned_http_server.h"
#include "fake_platform.h"
#include "scoped_env.h"

#include "mcp/bridge_info.h"
#include "mcp/json_rpc.h"
#include "mcp/stdio_server.h"
#include "mcp/tool_envelope.h"
#include "support/app_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillmark::mcp {
namespace {

using testing::CannedHttpServer;
using testing::ScopedEnv;
using testing::TemporaryFolder;

Json parse_answer(std::optional<std::string> const& line)
{
    EXPECT_TRUE(line.has_value());
    return line ? Json::parse(*line) : Json();
}

ToolCaller refusing_caller(int& calls)
{
    return [&calls](Json const&) {
        ++calls;
        return tool_error_envelope("should not be called");
    };
}

TEST(JsonRpcLines, BlankLinesNotificationsAndBatchesGetNoAnswer)
{
    int calls = 0;
    for (std::string line : { "", "   ", "\t \r", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
             R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
             R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"workspace_list"}})", "42", "\"text\"" }) {
        EXPECT_EQ(answer_line(line, refusing_caller(calls)), std::nullopt) << line;
    }
    EXPECT_EQ(calls, 0);
}

TEST(JsonRpcLines, MalformedJsonIsParseErrorWithNullId)
{
    int calls = 0;
    for (std::string line : { R"({"jsonrpc":"2.0","id":7,"method":"ping")", "{", "nonsense" }) {
        auto answer = parse_answer(answer_line(line, refusing_caller(calls)));
        EXPECT_TRUE(answer["id"].is_null());
        EXPECT_EQ(answer["error"]["code"], -32700);
        EXPECT_TRUE(answer["error"]["message"].get<std::string>().starts_with("Parse error: ")) << answer;
        EXPECT_EQ(answer["jsonrpc"], "2.0");
    }
}

TEST(JsonRpcLines, IdIsEchoedUnchanged)
{
    int calls = 0;
    for (Json id : { Json(nullptr), Json(0), Json(-3), Json(2.5), Json("abc"), Json::object({ { "x", 1 } }) }) {
        Json request = { { "jsonrpc", "2.0" }, { "id", id }, { "method", "ping" } };
        auto answer = parse_answer(answer_line(request.dump(), refusing_caller(calls)));
        EXPECT_EQ(answer["id"], id);
        EXPECT_EQ(answer["result"], Json::object());
    }
}

TEST(JsonRpcLines, NumericIdsComeBackAsWritten)
{
    int calls = 0;
    for (std::string id : { "18446744073709551616", "-9223372036854775809", "1e2", "1.50", "-0.0", "12345678901234567890123" }) {
        auto line = answer_line(R"({"id":)" + id + R"(,"method":"ping"})", refusing_caller(calls));
        EXPECT_EQ(line, R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{}})");
        line = answer_line(R"({"id":)" + id + R"(,"method":"nope"})", refusing_caller(calls));
        EXPECT_EQ(line, R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":)" + id + R"(,"jsonrpc":"2.0"})");
    }
    // Only the last of repeated members counts, as in the parsed message.
    EXPECT_EQ(answer_line(R"({"id":1.5,"id":"x","method":"ping"})", refusing_caller(calls)), R"({"id":"x","jsonrpc":"2.0","result":{}})");
    // A nested number named `id` is not the request's.
    EXPECT_EQ(answer_line(R"({"params":{"id":2.50},"id":7,"method":"ping"})", refusing_caller(calls)), R"({"id":7,"jsonrpc":"2.0","result":{}})");
}

std::string deeply_nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonRpcLines, DeeplyNestedMembersAreParseErrors)
{
    int calls = 0;
    for (std::string line : { R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)" + deeply_nested(100'000) + "}",
             R"({"jsonrpc":"2.0","id":)" + deeply_nested(100'000) + R"(,"method":"ping"})",
             R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + std::string(100'000, '{') + "}" }) {
        auto answer = parse_answer(answer_line(line, refusing_caller(calls)));
        EXPECT_TRUE(answer["id"].is_null());
        EXPECT_EQ(answer["error"]["code"], -32700);
        EXPECT_TRUE(answer["error"]["message"].get<std::string>().starts_with("Parse error: ")) << answer;
    }
    EXPECT_EQ(calls, 0);
}

TEST(JsonRpcLines, AnswerIsOneCompactLineWithSortedKeys)
{
    int calls = 0;
    auto line = answer_line(R"(  {"method":"ping","id":1}  )", refusing_caller(calls));
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, R"({"id":1,"jsonrpc":"2.0","result":{}})");
}

TEST(JsonRpcLines, InitializeEchoesTextProtocolVersionOnly)
{
    int calls = 0;
    struct Case {
        Json params;
        std::string expected;
    };
    for (auto const& [params, expected] : std::vector<Case> {
             { { { "protocolVersion", "2025-06-18" } }, "2025-06-18" },
             { Json::object(), "2024-11-05" },
             { { { "protocolVersion", 20250618 } }, "2024-11-05" },
             { Json("not an object"), "2024-11-05" },
         }) {
        Json request = { { "id", 1 }, { "method", "initialize" }, { "params", params } };
        auto answer = parse_answer(answer_line(request.dump(), refusing_caller(calls)));
        EXPECT_EQ(answer["result"]["protocolVersion"], expected);
        EXPECT_EQ(answer["result"]["capabilities"], Json({ { "tools", Json::object() } }));
        EXPECT_EQ(answer["result"]["serverInfo"], Json({ { "name", "quillmark" }, { "version", "1.0.0" } }));
    }
    // Without params at all.
    auto answer = parse_answer(answer_line(R"({"id":"i","method":"initialize"})", refusing_caller(calls)));
    EXPECT_EQ(answer["result"]["protocolVersion"], "2024-11-05");
}

TEST(JsonRpcLines, UnknownMethodIsMethodNotFound)
{
    int calls = 0;
    for (auto const& [method_member, shown] : std::vector<std::pair<std::string, std::string>> {
             { R"("method":"tools/List")", "tools/List" },
             { R"("method":17)", "" },
             { R"("other":1)", "" },
         }) {
        auto answer = parse_answer(answer_line("{\"id\":5," + method_member + "}", refusing_caller(calls)));
        EXPECT_EQ(answer["id"], 5);
        EXPECT_EQ(answer["error"]["code"], -32601);
        EXPECT_EQ(answer["error"]["message"], "Method not found: " + shown);
    }
}

TEST(JsonRpcLines, ToolsListServesTheCatalogueWithoutTheBridge)
{
    int calls = 0;
    auto answer = parse_answer(answer_line(R"({"id":1,"method":"tools/list"})", refusing_caller(calls)));
    auto const& tools = answer["result"]["tools"];
    ASSERT_EQ(tools.size(), 15u);
    EXPECT_EQ(tools.front()["name"], "canvas_get_state");
    EXPECT_EQ(tools.back()["name"], "live_control");
    EXPECT_EQ(calls, 0);
}

TEST(JsonRpcLines, ToolsCallPassesParamsAndWrapsNothingElse)
{
    Json seen;
    ToolCaller caller = [&](Json const& params) {
        seen = params;
        return tool_success_envelope({ { "n", 1 } });
    };
    auto answer = parse_answer(answer_line(R"({"id":9,"method":"tools/call","params":{"name":"x","arguments":{"a":[1]}}})", caller));
    EXPECT_EQ(seen, Json({ { "name", "x" }, { "arguments", { { "a", { 1 } } } } }));
    EXPECT_EQ(answer["result"]["isError"], false);

    parse_answer(answer_line(R"({"id":10,"method":"tools/call"})", caller));
    EXPECT_EQ(seen, Json::object());
}

// The whole server over in-memory streams, with the real bridge client.
class StdioServer : public ::testing::Test {
protected:
    std::vector<Json> run(std::string const& input)
    {
        std::istringstream in(input);
        std::ostringstream out;
        m_status = run_stdio_server(in, out);
        std::vector<Json> answers;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);)
            answers.push_back(Json::parse(line));
        return answers;
    }
    static std::string call_line(int id)
    {
        return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":"workspace_list","arguments":{}}})" "\n";
    }
    static std::string tool_text(Json const& answer)
    {
        EXPECT_EQ(answer["result"]["isError"], true) << answer;
        return answer["result"]["content"][0]["text"].get<std::string>();
    }
    // A port nothing listens on any more, as a killed desktop leaves behind.
    static unsigned short closed_port()
    {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor acceptor(io, { boost::asio::ip::address_v4::loopback(), 0 });
        return acceptor.local_endpoint().port();
    }
    static void write_file(std::filesystem::path const& path, std::string const& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    TemporaryFolder m_folder;
    testing::ScopedAppData m_appdata { m_folder.path() };
    int m_status { -1 };
};

TEST_F(StdioServer, AnswersEachRequestInOrderAndEndsWithInput)
{
    auto answers = run(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"
                       "\r\n"
                       R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                       "\n\n   \n"
                       R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
                       "\n{\"id\":3,\"method\":\"ping\"}"); // last line without LF
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0]["result"]["protocolVersion"], "2025-03-26");
    EXPECT_EQ(answers[1]["id"], 2);
    EXPECT_EQ(answers[2]["id"], 3);
    EXPECT_EQ(m_status, 0);
}

TEST_F(StdioServer, InvalidUtf8StopsTheServer)
{
    auto answers = run("{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"\xff\"}\n{\"id\":3,\"method\":\"ping\"}\n");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["id"], 1);
}

TEST_F(StdioServer, MissingBridgeFileIsAToolError)
{
    ScopedEnv bridge("DRIFTPAD_MCP_BRIDGE", std::nullopt);
    auto answers = run(call_line(1));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].contains("error"));
    EXPECT_EQ(tool_text(answers[0]), "未找到 Quillmark 运行时桥接信息，请先启动 Quillmark 桌面应用");
}

TEST_F(StdioServer, StaleBridgeFileReportsDesktopNotRunning)
{
    auto file = m_folder.path() / "elsewhere" / "bridge.json";
    write_file(file, bridge_info_text({ closed_port(), "0c6f7a1e-3b7f-4a39-9d55-3f7f0f0b1a2c", 1 }));
    ScopedEnv bridge("DRIFTPAD_MCP_BRIDGE", file.string());
    EXPECT_EQ(tool_text(run(call_line(1)).at(0)), "无法连接到正在运行的 Quillmark 桌面应用，请先打开 Quillmark");
}

TEST_F(StdioServer, BlankOverrideFallsBackToTheApplicationDataFolder)
{
    // Only the application data folder has a (stale) bridge file; reaching the connect
    // step proves it was the one read.
    write_file(support::application_data_root().value() / "mcp-bridge.json",
        bridge_info_text({ closed_port(), "0c6f7a1e-3b7f-4a39-9d55-3f7f0f0b1a2c", 1 }));
    ScopedEnv bridge("DRIFTPAD_MCP_BRIDGE", "   ");
    EXPECT_EQ(tool_text(run(call_line(1)).at(0)), "无法连接到正在运行的 Quillmark 桌面应用，请先打开 Quillmark");
}

TEST_F(StdioServer, DamagedBridgeFile)
{
    auto file = m_folder.path() / "bridge.json";
    ScopedEnv bridge("DRIFTPAD_MCP_BRIDGE", file.string());
    for (std::string text : { "{\"port\":", "{\"token\":\"t\"}", "{\"port\":70000,\"token\":\"t\",\"pid\":1}" }) {
        write_file(file, text);
        EXPECT_TRUE(tool_text(run(call_line(1)).at(0)).starts_with("桥接配置文件损坏: ")) << text;
    }
}

struct WireCase {
    std::string answer;
    bool is_error;
    std::string text;
};

TEST_F(StdioServer, BridgeRepliesAreReadThroughTheirBody)
{
    auto file = m_folder.path() / "bridge.json";
    ScopedEnv bridge("DRIFTPAD_MCP_BRIDGE", file.string());
    auto envelope = tool_success_envelope({ { "count", 0 } });
    std::vector<WireCase> cases {
        { "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"ok\":true,\"result\":" + envelope.dump() + "}", false, envelope["content"][0]["text"].get<std::string>() },
        { "HTTP/1.1 403 Forbidden\r\n\r\n{\"error\":\"Forbidden\"}", true, "Forbidden" },
        { "HTTP/1.1 200 OK\r\n\r\n{\"ok\":false,\"error\":\"Unsupported method: x\"}", true, "Unsupported method: x" },
        { "HTTP/1.1 200 OK\r\n\r\n{\"ok\":false}", true, "Quillmark 返回了未知错误" },
        { "HTTP/1.1 200 OK\r\n\r\n{\"ok\":false,\"error\":5}", true, "Quillmark 返回了未知错误" },
        { "HTTP/1.1 200 OK\r\nno blank line", true, "本地桥返回了无效的 HTTP 响应" },
    };
    for (auto const& wire : cases) {
        CannedHttpServer peer(wire.answer);
        write_file(file, bridge_info_text({ peer.port(), "5e0b0c8a-2f8e-4f0e-8a53-0a6c1d2e3f40", 1 }));
        auto answers = run(call_line(4));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0]["result"]["isError"], wire.is_error) << wire.answer;
        EXPECT_EQ(answers[0]["result"]["content"][0]["text"], wire.text) << wire.answer;
    }

    CannedHttpServer peer("HTTP/1.1 200 OK\r\n\r\n{not json");
    write_file(file, bridge_info_text({ peer.port(), "5e0b0c8a-2f8e-4f0e-8a53-0a6c1d2e3f40", 1 }));
    EXPECT_TRUE(tool_text(run(call_line(1)).at(0)).starts_with("解析本地桥 JSON 失败: "));
}

TEST_F(StdioServer, RequestCarriesTokenAndParamsUnchanged)
{
    auto file = m_folder.path() / "bridge.json";
    ScopedEnv bridge("DRIFTPAD_MCP_BRIDGE", file.string());
    CannedHttpServer peer("HTTP/1.1 200 OK\r\n\r\n{\"ok\":true,\"result\":{}}");
    write_file(file, bridge_info_text({ peer.port(), "5e0b0c8a-2f8e-4f0e-8a53-0a6c1d2e3f40", 1 }));
    run(R"({"id":1,"method":"tools/call","params":{"name":"canvas_history","arguments":{"action":"undo","steps":2}}})" "\n");

    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    auto const& request = requests[0];
    auto head_end = request.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    std::string body = request.substr(head_end + 4);
    EXPECT_EQ(request.substr(0, head_end + 4),
        "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(peer.port())
            + "\r\nAuthorization: Bearer 5e0b0c8a-2f8e-4f0e-8a53-0a6c1d2e3f40\r\nContent-Type: application/json\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(Json::parse(body), Json::parse(R"({"method":"tools/call","params":{"name":"canvas_history","arguments":{"action":"undo","steps":2}}})"));
}

struct ChildRun {
    std::vector<Json> answers;
    std::string output;
    int status = 0;
};

// The real executable in its `--mcp` mode, fed `input` over a pipe to its end.
ChildRun run_mcp_binary(std::string const& binary, std::string const& input)
{
    TemporaryFolder folder;
    ChildRun run;
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) {
        ADD_FAILURE() << "pipe";
        return run;
    }
    pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork";
        return run;
    }
    if (child == 0) {
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        ::close(to_child[1]);
        ::close(from_child[0]);
        ::setenv("APPDATA", folder.path().c_str(), 1);
        ::unsetenv("DRIFTPAD_MCP_BRIDGE");
        ::execl(binary.c_str(), binary.c_str(), "--mcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // The reply to a long line may come before the line is written in full.
    std::thread writer([fd = to_child[1], &input] {
        for (std::size_t written = 0; written < input.size();) {
            ssize_t count = ::write(fd, input.data() + written, input.size() - written);
            if (count <= 0)
                break;
            written += static_cast<std::size_t>(count);
        }
        ::close(fd);
    });
    char chunk[4096];
    for (ssize_t count; (count = ::read(from_child[0], chunk, sizeof chunk)) > 0;)
        run.output.append(chunk, static_cast<std::size_t>(count));
    ::close(from_child[0]);
    writer.join();
    ::waitpid(child, &run.status, 0);
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        run.answers.push_back(Json::parse(line));
    return run;
}

TEST(StdioBinary, AnswersOverPipes)
{
    std::string binary = QUILLMARK_BINARY;
    if (binary.empty())
        GTEST_SKIP() << "the application is not built in this configuration";
    std::string input = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})" "\n"
                        R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
                        R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n"
                        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"workspace_list"}})" "\n";
    auto run = run_mcp_binary(binary, input);
    EXPECT_TRUE(WIFEXITED(run.status));
    auto const& answers = run.answers;
    ASSERT_EQ(answers.size(), 3u) << run.output;
    EXPECT_EQ(answers[0]["result"]["serverInfo"]["name"], "quillmark");
    EXPECT_EQ(answers[1]["result"]["tools"].size(), 15u);
    EXPECT_EQ(answers[2]["result"]["content"][0]["text"], "未找到 Quillmark 运行时桥接信息，请先启动 Quillmark 桌面应用");
}

TEST(StdioBinary, DeepLinesAreParseErrorsAndTheServerGoesOn)
{
    std::string binary = QUILLMARK_BINARY;
    if (binary.empty())
        GTEST_SKIP() << "the application is not built in this configuration";
    std::string input = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)" + deeply_nested(100'000) + "}\n"
        + R"({"jsonrpc":"2.0","id":)" + deeply_nested(100'000) + R"(,"method":"ping"})" + "\n"
        + R"({"jsonrpc":"2.0","id":18446744073709551616,"method":"ping"})" + "\n";
    auto run = run_mcp_binary(binary, input);
    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    ASSERT_EQ(run.answers.size(), 3u) << run.output;
    for (int i : { 0, 1 }) {
        EXPECT_TRUE(run.answers[i]["id"].is_null());
        EXPECT_EQ(run.answers[i]["error"]["code"], -32700);
    }
    EXPECT_NE(run.output.find(R"({"id":18446744073709551616,"jsonrpc":"2.0","result":{}})"), std::string::npos) << run.output;
}

} // namespace
} // namespace quillmark::mcp
