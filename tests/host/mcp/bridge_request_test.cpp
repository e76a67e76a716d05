/*
 * Pins the exact answers that answer_bridge_request and the tool envelope helpers give, with no
 * socket involved. A request is built by hand, passed in together with a running flag, the
 * expected authorization value and a tool runner, and the returned status and body are compared.
 * The runner comes from recording_runner, which notes what it was asked to run and returns a
 * preset outcome, so a test can check both what reached the tool and how its result was wrapped.
 */
#include "mcp/bridge_request.h"
#include "mcp/tool_envelope.h"

#include <gtest/gtest.h>

namespace quillmark::mcp {
namespace {

constexpr char const* token = "5e0b0c8a-2f8e-4f0e-8a53-0a6c1d2e3f40";
std::string const expected = std::string("Bearer ") + token;

struct Recorded {
    std::string name;
    Json arguments;
    int calls { 0 };
};

// The returned runner holds `recorded` by reference, so that object must outlive it, while
// `outcome` is copied in and handed back on each call.
ToolRunner recording_runner(Recorded& recorded, Result<Json> outcome = Json::object())
{
    return [&recorded, outcome](std::string const& name, Json const& arguments) {
        // The right-hand side is built before the assignment, so the old count is read first:
        // calls goes 0, 1, 2 while name and arguments keep just the latest values.
        recorded = { name, arguments, recorded.calls + 1 };
        return outcome;
    };
}

BridgeRequest post(std::string body, std::vector<std::string> authorization = { expected })
{
    return { "POST", "/rpc", std::move(authorization), std::move(body) };
}

TEST(BridgeRequest, RefusesAnythingButAnExactPostToRpcWithTheToken)
{
    std::string upper_token = expected;
    for (auto& c : upper_token)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The loop above also upper-cased the scheme. Putting its seven characters back leaves the
    // token's letter case as the sole difference, so the refusal can't be blamed on the scheme.
    upper_token.replace(0, 7, "Bearer ");
    std::string body = R"({"method":"tools/list"})";
    struct Case {
        char const* what;
        BridgeRequest request;
    };
    // Each row departs from an acceptable request in one respect, so a row that stops giving 403
    // points to the check that was loosened. The path is compared whole: a trailing slash or a
    // query string is enough to refuse.
    std::vector<Case> cases {
        { "no header", { "POST", "/rpc", {}, body } },
        { "lower-case scheme", { "POST", "/rpc", { std::string("bearer ") + token }, body } },
        { "upper-case token", { "POST", "/rpc", { upper_token }, body } },
        { "token only", { "POST", "/rpc", { token }, body } },
        { "extra space", { "POST", "/rpc", { expected + " " }, body } },
        { "GET", { "GET", "/rpc", { expected }, body } },
        { "trailing slash", { "POST", "/rpc/", { expected }, body } },
        { "query string", { "POST", "/rpc?x=1", { expected }, body } },
        { "other path", { "POST", "/", { expected }, body } },
    };
    for (auto const& [what, request] : cases) {
        Recorded recorded;
        auto answer = answer_bridge_request(request, true, expected, recording_runner(recorded));
        EXPECT_EQ(answer.status, 403u) << what;
        EXPECT_EQ(answer.body, R"({"error":"Forbidden"})") << what;
    }

    // One matching header among several is enough.
    Recorded recorded;
    auto answer = answer_bridge_request(post(body, { "Bearer wrong", expected }), true, expected, recording_runner(recorded));
    EXPECT_EQ(answer.status, 200u);
}

// The false argument marks the bridge as not running. The request is otherwise acceptable, so the
// 503 comes from that flag alone, and its body is empty rather than a JSON error.
TEST(BridgeRequest, StoppingBridgeAnswers503WithEmptyBody)
{
    Recorded recorded;
    auto answer = answer_bridge_request(post(R"({"method":"tools/list"})"), false, expected, recording_runner(recorded));
    EXPECT_EQ(answer.status, 503u);
    EXPECT_EQ(answer.body, "");
}

TEST(BridgeRequest, BadBodies)
{
    Recorded recorded;
    // The byte 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue one. Such text gets
    // the fixed "Invalid body", unlike readable text with broken syntax, which gets "Invalid JSON:
    // " and a detail.
    auto invalid = answer_bridge_request(post("{\"method\":\"\xc3\x28\"}"), true, expected, recording_runner(recorded));
    EXPECT_EQ(invalid.status, 400u);
    EXPECT_EQ(invalid.body, R"({"error":"Invalid body"})");

    // The brackets balance, so this is well-formed JSON; it has to be refused for its 100,000
    // levels of nesting, without exhausting the stack.
    std::string deep = R"({"method":"tools/call","params":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
    for (std::string body : { std::string("{\"method\":"), deep }) {
        auto broken = answer_bridge_request(post(body), true, expected, recording_runner(recorded));
        EXPECT_EQ(broken.status, 400u);
        // Just the prefix is compared, because the rest is free-form detail.
        EXPECT_TRUE(Json::parse(broken.body)["error"].get<std::string>().starts_with("Invalid JSON: ")) << broken.body;
    }
    EXPECT_EQ(recorded.calls, 0);
}

TEST(BridgeRequest, MethodsAndParams)
{
    Recorded recorded;
    auto list = Json::parse(answer_bridge_request(post(R"({"method":"tools/list"})"), true, expected, recording_runner(recorded)).body);
    EXPECT_EQ(list["ok"], true);
    EXPECT_EQ(list["result"]["tools"].size(), 15u);

    // An unsupported method is reported inside a 200 answer with ok false. A missing method, or a
    // body that isn't an object, counts as an empty method name, so the message ends right after
    // the colon and space.
    for (auto const& [body, shown] : std::vector<std::pair<std::string, std::string>> {
             { R"({"method":"initialize"})", "initialize" }, { R"({"params":{}})", "" }, { "[1,2]", "" } }) {
        auto answer = answer_bridge_request(post(body), true, expected, recording_runner(recorded));
        EXPECT_EQ(answer.status, 200u);
        EXPECT_EQ(Json::parse(answer.body), Json({ { "ok", false }, { "error", "Unsupported method: " + shown } }));
    }

    // The params carry no arguments, and the runner must then receive an empty object rather than
    // null.
    auto call = answer_bridge_request(post(R"({"method":"tools/call","params":{"name":"canvas_get_state"}})"), true, expected,
        recording_runner(recorded, Json { { "count", 2 } }));
    EXPECT_EQ(recorded.name, "canvas_get_state");
    EXPECT_EQ(recorded.arguments, Json::object());
    EXPECT_EQ(Json::parse(call.body), Json({ { "ok", true }, { "result", tool_success_envelope({ { "count", 2 } }) } }));

    // A failed tool still is a successful HTTP exchange.
    auto failed = answer_bridge_request(post(R"({"method":"tools/call","params":{"name":"x","arguments":[1]}})"), true, expected,
        recording_runner(recorded, Error::from("未知工具: x")));
    EXPECT_EQ(recorded.arguments, Json::array({ 1 }));
    EXPECT_EQ(failed.status, 200u);
    EXPECT_EQ(failed.body, R"({"ok":true,"result":{"content":[{"text":"未知工具: x","type":"text"}],"isError":true}})");
}

TEST(ToolEnvelope, ImageRule)
{
    // The two image keys leave the printed text and become a second content item, so just count
    // stays in the text. The base64 string is passed on as it is.
    auto with_image = tool_success_envelope({ { "count", 0 }, { "image_base64", "QUJD" }, { "image_mime", "image/png" } });
    EXPECT_EQ(with_image, Json::parse(R"({"content":[{"type":"text","text":"{\n  \"count\": 0\n}"},
        {"type":"image","data":"QUJD","mimeType":"image/png"}],"isError":false})"));

    // A mime value that isn't a string falls back to image/jpeg. With both image keys taken out,
    // nothing is left to print but an empty object.
    auto default_mime = tool_success_envelope({ { "image_base64", "QUJD" }, { "image_mime", 3 } });
    EXPECT_EQ(default_mime["content"][0]["text"], "{}");
    EXPECT_EQ(default_mime["content"][1]["mimeType"], "image/jpeg");

    // An image value that isn't a string yields no image item, yet both keys are still dropped
    // from the text.
    auto number_image = tool_success_envelope({ { "image_base64", 12 }, { "image_mime", "image/png" } });
    EXPECT_EQ(number_image["content"].size(), 1u);
    EXPECT_EQ(number_image["content"][0]["text"], "{}");

    // Not an object: printed as it is.
    EXPECT_EQ(tool_success_envelope(Json::array({ 1 }))["content"][0]["text"], "[\n  1\n]");
}

// The input puts zeta before alpha and b before a, so the output proves sorting at both levels.
// The envelope's own keys are sorted too when dumped, which the full string comparisons rely on.
TEST(ToolEnvelope, TextListsKeysInAscendingOrder)
{
    auto envelope = tool_success_envelope(Json::parse(R"({"zeta":1,"alpha":{"b":2,"a":1}})"));
    EXPECT_EQ(envelope["content"][0]["text"], "{\n  \"alpha\": {\n    \"a\": 1,\n    \"b\": 2\n  },\n  \"zeta\": 1\n}");
    EXPECT_EQ(envelope.dump(), R"({"content":[{"text":"{\n  \"alpha\": {\n    \"a\": 1,\n    \"b\": 2\n  },\n  \"zeta\": 1\n}","type":"text"}],"isError":false})");
}

} // namespace
} // namespace quillmark::mcp
