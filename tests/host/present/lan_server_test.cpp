/*
 * Runs a LAN show on loopback and talks to it over HTTP as viewers would, while the host side
 * publishes through Presentation. The show id doubles as the bearer token, and the Host header
 * must match the address in the invitation. A scene request from an up-to-date viewer is held open
 * until a delta, a comment, a stop or a timeout ends it. The tests cover access rules, headers,
 * waiting, viewer counting and the limits on comments.
 */
#include "present/presentation.h"

#include "fake_platform.h"
#include "http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

namespace quillmark::present {
namespace {

using namespace std::chrono_literals;
using testing::HttpAnswer;
using testing::HttpRequest;

// A small full record whose single object a starts at left 0, which move_a then shifts.
Json baseline(std::uint64_t revision)
{
    return { { "revision", revision }, { "reset", true }, { "view", { { "zoom", 1 } } }, { "order", { "a" } }, { "objects", { { "a", { { "left", 0 } } } } }, { "stroke", nullptr } };
}

// Sets left to the revision number, so the object's position tells which revision a merged record
// has reached.
Json move_a(std::uint64_t revision)
{
    return { { "revision", revision }, { "reset", false }, { "light", { { "a", { { "left", revision } } } } } };
}

// Starts a fresh show for each test and keeps its id, host and port, from which the helpers build
// requests that the server accepts by default. Tests then remove or spoil one part.
class LanServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("QUILLMARK_LAN_BIND", "127.0.0.1", 1);
        fake.windows.open("main");
        // The provider hands out shared text for three names and null for others, so page tests
        // can compare bodies exactly without files on disk.
        presentation.set_viewer_assets([](std::string_view name) -> SharedText {
            if (name == "viewer.html")
                return std::make_shared<std::string const>("<!doctype html><title>viewer</title>");
            if (name == "viewer.js")
                return std::make_shared<std::string const>("console.log(1)");
            if (name == "viewer.css")
                return std::make_shared<std::string const>("body{}");
            return nullptr;
        });
        auto info = presentation.start_show(true, std::nullopt);
        ASSERT_FALSE(info.is_error()) << info.error().message;
        id = info->at("id").get<std::string>();
        auto invitation = info->at("invitation").get<std::string>();
        // The scheme prefix takes 7 characters. If host:8080 follows it, the next slash is at
        // index 16, and substr(7, 9) gives host:8080. The port is kept in this text because
        // requests must send it in the Host header, and it is then parsed from after the colon.
        host = invitation.substr(7, invitation.find('/', 7) - 7);
        port = static_cast<unsigned short>(std::stoi(host.substr(host.find(':') + 1)));
    }

    // The result is ignored because a test may have stopped the show already.
    void TearDown() override { (void)presentation.stop_show(); }

    // Authorization is the first header added. Tests that strip or precede it rely on that
    // position.
    HttpRequest request(std::string target, std::string method = "GET")
    {
        HttpRequest made;
        made.method = std::move(method);
        made.target = std::move(target);
        made.host = host;
        made.headers.push_back({ "Authorization", "Bearer " + id });
        return made;
    }

    // The query is appended as it stands, so callers include the question mark, and malformed
    // values reach the server untouched.
    HttpRequest scene(std::string const& viewer, std::string const& query = "")
    {
        auto made = request("/scene" + query);
        made.headers.push_back({ "X-Viewer-Id", viewer });
        return made;
    }

    // Takes the body as raw text rather than Json so that broken JSON can be sent too.
    HttpAnswer post_comment(std::string body)
    {
        auto made = request("/comment", "POST");
        made.headers.push_back({ "Content-Type", "application/json" });
        made.body = std::move(body);
        return testing::http_send(port, made);
    }

    // Goes through Presentation with the id of the running show, the same path as the host's
    // updates. A failed assertion returns only from this helper.
    void publish(Json update)
    {
        auto result = presentation.publish_audience_update(id, std::move(update));
        ASSERT_FALSE(result.is_error()) << result.error().message;
    }

    // Keeps the order in which the headers were received, which lookups by name would hide.
    std::vector<std::string> header_names(HttpAnswer const& answer)
    {
        std::vector<std::string> names;
        for (auto const& [name, value] : answer.headers)
            names.push_back(name);
        return names;
    }

    // Members are built in this order and destroyed in reverse, so the platform exists before
    // presentation is constructed from it and outlives it.
    testing::FakePlatform fake;
    Presentation presentation { fake.platform };
    std::string id;
    std::string host;
    unsigned short port { 0 };
};

// These requests carry no Authorization header: the page and its assets are served to anyone with
// the right Host. The second target shows that a query does not affect which page is chosen.
TEST_F(LanServerTest, ServesTheViewerPageWithExactHeaders)
{
    struct Case {
        char const* target;
        char const* type;
        char const* body;
    };
    for (auto const& test : { Case { "/", "text/html; charset=utf-8", "<!doctype html><title>viewer</title>" },
             Case { "/?x=1", "text/html; charset=utf-8", "<!doctype html><title>viewer</title>" },
             Case { "/viewer.js", "text/javascript; charset=utf-8", "console.log(1)" },
             Case { "/viewer.css", "text/css; charset=utf-8", "body{}" } }) {
        SCOPED_TRACE(test.target);
        HttpRequest plain { .target = test.target, .host = host };
        auto answer = testing::http_send(port, plain);
        EXPECT_EQ(answer.status, 200u);
        EXPECT_EQ(answer.body, test.body);
        auto names = header_names(answer);
        // Must be fatal, because the next lines index the first three names.
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names[0], "Content-Type");
        EXPECT_EQ(names[1], "Cache-Control");
        EXPECT_EQ(names[2], "Referrer-Policy");
        EXPECT_EQ(answer.header("Content-Type"), test.type);
        EXPECT_EQ(answer.header("Cache-Control"), "no-store");
        EXPECT_EQ(answer.header("Referrer-Policy"), "no-referrer");
    }
}

// Whatever the reason, a refusal looks the same: status 403, an empty body and no Cache-Control
// header, so the answer does not tell a caller which check failed.
TEST_F(LanServerTest, RefusesWrongHostsAuthorizationAndRoutes)
{
    auto bearer = [&](std::string value) { return std::vector<std::pair<std::string, std::string>> { { "Authorization", value } }; };
    struct Case {
        char const* name;
        HttpRequest request;
    };
    // The cases with a wrong Host show that it is compared as text: localhost with the right port
    // reaches the same server and is still refused. The scheme word is case-sensitive, and a known
    // path with the wrong method is treated like an unknown path.
    std::vector<Case> cases = {
        { "no host", { .target = "/", .host = std::nullopt } },
        { "other host name", { .target = "/", .host = "localhost:" + std::to_string(port) } },
        { "host without port", { .target = "/", .host = "127.0.0.1" } },
        { "other host on scene", { .target = "/comments", .host = "quillmark.local", .headers = bearer("Bearer " + id) } },
        { "comments without authorization", { .target = "/comments", .host = host } },
        { "comments with another token", { .target = "/comments", .host = host, .headers = bearer("Bearer " + std::string(36, 'a')) } },
        { "comments with lower-case scheme", { .target = "/comments", .host = host, .headers = bearer("bearer " + id) } },
        { "unknown path", { .target = "/admin", .host = host, .headers = bearer("Bearer " + id) } },
        { "post to page", { .method = "POST", .target = "/", .host = host } },
        { "get comment", { .target = "/comment", .host = host, .headers = bearer("Bearer " + id) } },
        { "post scene", { .method = "POST", .target = "/scene", .host = host, .headers = bearer("Bearer " + id) } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto answer = testing::http_send(port, test.request);
        EXPECT_EQ(answer.status, 403u);
        EXPECT_TRUE(answer.body.empty());
        EXPECT_FALSE(answer.header("Cache-Control"));
    }

    // One matching Authorization header among several is enough.
    auto several = request("/comments");
    // The wrong value is put in front, so a server that looked only at the first Authorization
    // header would fail here.
    several.headers.insert(several.headers.begin(), { "Authorization", "Bearer nope" });
    EXPECT_EQ(testing::http_send(port, several).status, 200u);
}

TEST_F(LanServerTest, SceneRequiresAViewerIdOf1To64Bytes)
{
    publish(baseline(1));
    EXPECT_EQ(testing::http_send(port, request("/scene")).status, 403u);
    // Three spaces trim to an empty id, and 65 bytes is one over the limit.
    for (auto const& bad : { std::string("   "), std::string(65, 'v') })
        EXPECT_EQ(testing::http_send(port, scene(bad)).status, 403u) << bad.size();
    // The value is 66 bytes on the wire but 64 after trimming, so the length is checked after the
    // spaces are removed.
    EXPECT_EQ(testing::http_send(port, scene(" " + std::string(64, 'v') + " ")).status, 200u);
    auto unauthorized = scene("viewer");
    // Drops the Authorization header that request() put first and keeps the viewer id, which alone
    // does not grant access.
    unauthorized.headers.erase(unauthorized.headers.begin());
    EXPECT_EQ(testing::http_send(port, unauthorized).status, 403u);
}

TEST_F(LanServerTest, NewViewerStartsFromTheFullRecordWithSceneHeaders)
{
    publish(baseline(1));
    for (std::uint64_t revision = 2; revision <= 7; ++revision)
        publish(move_a(revision));

    // The since value equals the current revision 7, which would normally mean waiting. As alice
    // is not known yet, it is disregarded and she gets the full record at once.
    auto first = testing::http_send(port, scene("alice", "?since=7&commentSeq=0"));
    ASSERT_EQ(first.status, 200u);
    auto record = Json::parse(first.body);
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0]["reset"], true);
    EXPECT_EQ(record[0]["revision"], 7);
    EXPECT_EQ(record[0]["objects"]["a"]["left"], 7);
    std::vector<std::string> expected = { "Content-Type", "Cache-Control", "Referrer-Policy", "X-Viewer-Count", "X-Comments-Enabled", "X-Comment-Seq" };
    auto names = header_names(first);
    // Cuts the list to the six leading names, so further headers may follow them. The min keeps a
    // shorter answer from being padded with empty names.
    names.resize(std::min(names.size(), expected.size()));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(first.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(first.header("X-Viewer-Count"), "1");
    EXPECT_EQ(first.header("X-Comments-Enabled"), "1");
    EXPECT_EQ(first.header("X-Comment-Seq"), "0");

    // Once known, the viewer's own since counts: one behind gets exactly the stored delta.
    auto behind = testing::http_send(port, scene("alice", "?since=6"));
    ASSERT_EQ(behind.status, 200u);
    EXPECT_EQ(behind.body, "[" + move_a(7).dump() + "]");
    // The encoded plus is not decoded, so the value is no number and the full record is sent.
    auto deltas = testing::http_send(port, scene("alice", "?since=%2B3"));
    EXPECT_EQ(Json::parse(deltas.body)[0]["reset"], true) << "a malformed since counts as absent";
    // A literal plus is accepted, and the first since wins over the second: 4 gives deltas 5, 6
    // and 7, whereas 1 would have given six.
    auto plus = testing::http_send(port, scene("alice", "?commentSeq=0&since=+4&since=1"));
    EXPECT_EQ(Json::parse(plus.body).size(), 3u);
}

TEST_F(LanServerTest, UpToDateViewerWaitsThenGets204)
{
    publish(baseline(1));
    // Registers alice first. Without this request the next one would get the full record
    // immediately instead of waiting.
    ASSERT_EQ(testing::http_send(port, scene("alice")).status, 200u);
    auto waited = testing::http_send(port, scene("alice", "?since=1&commentSeq=0"));
    EXPECT_EQ(waited.status, 204u);
    EXPECT_TRUE(waited.body.empty());
    // Only a lower bound shows that the request was really held. The timeout answer still carries
    // the scene headers, so a viewer learns the comment state from it.
    EXPECT_GE(waited.elapsed, 1500ms);
    EXPECT_EQ(waited.header("X-Comment-Seq"), "0");
    EXPECT_EQ(waited.header("Referrer-Policy"), "no-referrer");
}

TEST_F(LanServerTest, WaitingViewerWakesOnCommentsAndDeltas)
{
    publish(baseline(1));
    ASSERT_EQ(testing::http_send(port, scene("alice")).status, 200u);

    auto comment_wait = std::async(std::launch::async, [&] { return testing::http_send(port, scene("alice", "?since=1&commentSeq=0")); });
    // Gives the request time to reach the server and start waiting. If the comment came first, the
    // test could pass without a wake-up taking place.
    std::this_thread::sleep_for(200ms);
    auto posted = post_comment(R"({"text":"hello"})");
    ASSERT_EQ(posted.status, 200u);
    auto woken = comment_wait.get();
    // A comment wakes the viewer but the scene has not changed, so there is no body. The sequence
    // moving from 0 to 1 is the signal.
    EXPECT_EQ(woken.status, 204u);
    EXPECT_EQ(woken.header("X-Comment-Seq"), "1");
    EXPECT_LT(woken.elapsed, 1500ms);

    // A viewer that already knows the comment keeps waiting until the scene moves.
    auto delta_wait = std::async(std::launch::async, [&] { return testing::http_send(port, scene("alice", "?since=1&commentSeq=1")); });
    std::this_thread::sleep_for(200ms);
    publish(move_a(2));
    auto delta = delta_wait.get();
    EXPECT_EQ(delta.status, 200u);
    EXPECT_EQ(delta.body, "[" + move_a(2).dump() + "]");
    EXPECT_LT(delta.elapsed, 1500ms);
}

TEST_F(LanServerTest, StopShowAnswersWaitingViewersAndClosesThePort)
{
    publish(baseline(1));
    // This connection is opened before the stop and reused after it, to check that keep-alive does
    // not outlast the show.
    testing::HttpConnection idle(port);
    ASSERT_EQ(idle.send(scene("alice")).status, 200u);
    auto waiting = std::async(std::launch::async, [&] { return testing::http_send(port, scene("alice", "?since=1")); });
    std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(presentation.stop_show().is_error());
    auto answer = waiting.get();
    // A stopped show is reported as a refusal, not as the 204 of a timeout, and well before the
    // normal wait would end.
    EXPECT_EQ(answer.status, 403u);
    EXPECT_LT(answer.elapsed, 1500ms);
    // The listener closes on its own strand, so the port may take a moment after the answer.
    auto const deadline = std::chrono::steady_clock::now() + 2s;
    while (testing::accepts_connections(port) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(testing::accepts_connections(port));
    // The kept-alive connection gets a refusal (or is already gone).
    auto late = idle.send(scene("alice", "?since=1"));
    EXPECT_NE(late.status, 200u);
    EXPECT_NE(late.status, 204u);
}

// Alice uses two connections and counts once, so bob brings the total to 2. The response header
// and show_stats must agree.
TEST_F(LanServerTest, ViewerCountCountsIdsNotConnections)
{
    publish(baseline(1));
    testing::HttpConnection first(port);
    testing::HttpConnection second(port);
    ASSERT_EQ(first.send(scene("alice")).status, 200u);
    ASSERT_EQ(second.send(scene("alice")).status, 200u);
    auto bob = testing::http_send(port, scene("bob"));
    EXPECT_EQ(bob.header("X-Viewer-Count"), "2");
    EXPECT_EQ(presentation.show_stats()["viewerCount"], 2);
}

TEST_F(LanServerTest, CommentsAreStoredTrimmedAndCapped)
{
    // The raw string leaves the escape to the JSON parser. It stands for the ideographic space,
    // which is trimmed like an ASCII one, leaving nothing to store.
    auto spaces = post_comment(R"({"text":"   \u3000 "})");
    EXPECT_EQ(spaces.status, 400u);

    std::string long_text;
    // The character takes 3 bytes in UTF-8, so the text is 390 bytes long. The cap of 120 counts
    // characters, and the stored text is the first 360 bytes, never a cut character.
    for (int i = 0; i < 130; ++i)
        long_text += "字";
    auto stored = post_comment(Json { { "text", long_text }, { "author", std::string(30, 'n') }, { "danmaku", false } }.dump());
    ASSERT_EQ(stored.status, 200u);
    EXPECT_EQ(stored.header("Content-Type"), "application/json; charset=utf-8");
    // Looks at the raw body at offset 0, which fixes the order of the members as sent.
    EXPECT_EQ(stored.body.find("{\"comment\":{\"id\":1,\"text\":"), 0u) << stored.body;
    auto answer = Json::parse(stored.body);
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["comment"]["id"], 1) << "the spaces-only comment consumed no id";
    EXPECT_EQ(answer["comment"]["text"], long_text.substr(0, 120 * 3));
    EXPECT_EQ(answer["comment"]["author"], std::string(24, 'n'));
    EXPECT_EQ(answer["comment"]["danmaku"], false);
    EXPECT_EQ(answer["comment"]["fromHost"], false);

    // Adds 100 comments to the one already stored. With room for 100, comment 1 is dropped, and
    // the ids run on to 101 without being reused.
    for (int i = 2; i <= 101; ++i)
        ASSERT_EQ(post_comment(Json { { "text", "c" + std::to_string(i) }, { "author", nullptr } }.dump()).status, 200u);
    auto listed = testing::http_send(port, request("/comments"));
    ASSERT_EQ(listed.status, 200u);
    EXPECT_EQ(listed.body.find("{\"enabled\":true,\"comments\":["), 0u);
    auto comments = Json::parse(listed.body)["comments"];
    ASSERT_EQ(comments.size(), 100u);
    EXPECT_EQ(comments.front()["id"], 2);
    EXPECT_EQ(comments.back()["id"], 101);
    // A null author gets the default viewer name, and a missing danmaku counts as true.
    EXPECT_EQ(comments.back()["author"], "观众");
    EXPECT_EQ(comments.back()["danmaku"], true);
    EXPECT_EQ(Json::parse(testing::http_send(port, request("/comments?since=99")).body)["comments"].size(), 2u);

    // Every stored comment reached the editor.
    ASSERT_TRUE(fake.executor.run_ui_until([&] { return fake.windows.events_snapshot().size() == 101; }));
}

TEST_F(LanServerTest, BadCommentBodiesAre400)
{
    // The last body is valid JSON with a valid text, and it is refused for its size. This differs
    // from the 390-byte text elsewhere, which is accepted and shortened.
    for (auto const& body : { std::string("not json"), std::string("[1]"), std::string("{}"), std::string(R"({"text":5})"),
             std::string(R"({"text":"hi","author":3})"), std::string(R"({"text":"hi","danmaku":"yes"})"),
             R"({"text":")" + std::string(3000, 'x') + R"("})" }) {
        EXPECT_EQ(post_comment(body).status, 400u) << body.substr(0, 40);
    }
    // Rejected bodies must not use up ids.
    EXPECT_EQ(presentation.current_show()->comments().last_id(), 0u);
    // A blank author and a null danmaku are accepted, unlike the wrong types above.
    EXPECT_EQ(post_comment(R"({"text":" ok ","author":"  ","danmaku":null})").status, 200u);
}

}
} // namespace quillmark::present
