/*
 * Runs one relay inside the test process and checks its HTTP and WebSocket behaviour from outside,
 * through blocking loopback clients. Most tests call start() with the options they need, create a
 * room by POST, connect its owner with the token, and let viewers join by code and wait until the
 * owner accepts them. The checks cover what is forwarded, what is refused and with which reason,
 * the limits, expiry, the static pages and option parsing. Typed reads discard the messages they
 * pass over, so their order matters.
 */
#include "core/relay_server.h"

#include "relay_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace quillmark::relay {
namespace {

using namespace testing;
using nlohmann::json;

std::string const viewer_key(87, 'V');
std::string const owner_key(87, 'O');

// Holds one relay and its log. Starting is left to the test body instead of SetUp, so that each
// test can choose its options first.
class RelayTest : public ::testing::Test {
protected:
    void start(Options options = {})
    {
        // Port 0 lets the kernel choose, so tests can run side by side; the clients ask port() for
        // the result.
        options.port = 0;
        options.bind_address = "127.0.0.1";
        // Called on relay threads while the test thread waits in a client, so the string is shared
        // and needs the lock, here and in log().
        auto started = RelayServer::start(options, Log([this](std::string const& line) {
            std::lock_guard lock(m_log_mutex);
            m_log += line + "\n";
        }));
        ASSERT_FALSE(started.is_error()) << started.error().message;
        server = started.release_value();
    }

    // Returns a copy taken under the lock, so a test can search it while the relay goes on
    // logging.
    std::string log()
    {
        std::lock_guard lock(m_log_mutex);
        return m_log;
    }

    json create(int max_viewers = 80)
    {
        auto reply = http_request(server->port(), http::verb::post, "/api/presentation/create",
            json { { "publicKey", owner_key }, { "autoApprove", true }, { "protocol", 2 }, { "maxViewers", max_viewers } }.dump());
        EXPECT_EQ(reply.status, 200u) << reply.body;
        return json::parse(reply.body);
    }

    // A room whose owner is connected and ready.
    std::unique_ptr<WsClient> connect_owner(json const& room)
    {
        auto owner = std::make_unique<WsClient>(server->port(), "/api/presentation/connect?room=" + room["roomId"].get<std::string>());
        EXPECT_TRUE(owner->open());
        // The token from the create reply is what makes this socket the owner. Waiting for `ready`
        // ensures that the relay has accepted it before a viewer tries to join.
        owner->send_text({ { "type", "host" }, { "token", room["ownerToken"] }, { "protocol", 2 } });
        EXPECT_TRUE(owner->read_type("ready"));
        return owner;
    }

    // Writes the code with a hyphen in the middle, so ABCDEFGH is sent as ABCD-EFGH. The relay has
    // to accept this form as well as the plain one, which the join limit test uses.
    std::unique_ptr<WsClient> viewer_socket(json const& room)
    {
        auto code = room["code"].get<std::string>();
        return std::make_unique<WsClient>(server->port(), "/api/presentation/connect?code=" + code.substr(0, 4) + "-" + code.substr(4));
    }

    // Leaves the viewer waiting, not admitted. When the upgrade is refused or no `waiting`
    // arrives, the client is returned all the same and `viewer_id` stays untouched, so callers
    // check for an empty id.
    std::unique_ptr<WsClient> join(json const& room, std::string* viewer_id = nullptr)
    {
        auto viewer = viewer_socket(room);
        if (!viewer->open())
            return viewer;
        viewer->send_text({ { "type", "join" }, { "publicKey", viewer_key } });
        auto waiting = viewer->read_type("waiting");
        if (waiting && viewer_id)
            *viewer_id = (*waiting)["viewerId"];
        return viewer;
    }

    // Joins and admits one viewer, draining the owner's messages about it.
    std::unique_ptr<WsClient> admitted(json const& room, WsClient& owner, std::string* id_out = nullptr)
    {
        std::string id;
        auto viewer = join(room, &id);
        auto request = owner.read_type("request");
        EXPECT_TRUE(request);
        // The extra level of braces makes `entries` a JSON array that holds one object. The viewer
        // gets back the `keyBox` given here in its `admitted` message.
        owner.send_text({ { "type", "acceptBatch" }, { "entries", { { { "viewerId", id }, { "keyBox", "Qm94" } } } } });
        EXPECT_TRUE(viewer->read_type("admitted"));
        // Takes the refresh off the owner's socket. A later wait for a refresh would otherwise be
        // met by this old one.
        EXPECT_TRUE(owner.read_type("refresh"));
        if (id_out)
            *id_out = id;
        return viewer;
    }

    // Stops the relay before the members are destroyed. The log string and its mutex are declared
    // after `server` and so go first, while the callback still refers to them.
    void TearDown() override
    {
        if (server)
            server->stop();
    }

    std::unique_ptr<RelayServer> server;

private:
    std::mutex m_log_mutex;
    std::string m_log;
};

// Follows one room through its whole life on the same two sockets. The steps build on each other:
// each read removes messages from a socket, so moving a step changes what the later reads find.
TEST_F(RelayTest, RelaysARoomFromCreationToEnd)
{
    start();
    auto room = create();
    EXPECT_EQ(room["code"].get<std::string>().size(), 8u);
    EXPECT_EQ(room["maxViewers"], 80);
    auto owner = connect_owner(room);
    auto state = owner->read_type("state");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["viewers"], 0);
    EXPECT_EQ((*state)["gzip"], true);

    std::string viewer_id;
    auto viewer = join(room, &viewer_id);
    ASSERT_FALSE(viewer_id.empty());
    auto request = owner->read_type("request");
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["viewerId"], viewer_id);
    EXPECT_EQ((*request)["publicKey"], viewer_key);

    // Nothing reaches a viewer before admission.
    std::string const marker = "MARKER-7f3c-plain";
    owner->send(chunk(1, 0, 1, marker), true);

    owner->send_text({ { "type", "acceptBatch" }, { "entries", { { { "viewerId", viewer_id }, { "keyBox", "a2V5LWJveA" } } } } });
    auto admitted_message = viewer->read_type("admitted");
    ASSERT_TRUE(admitted_message);
    EXPECT_EQ((*admitted_message)["keyBox"], "a2V5LWJveA");
    // The test relies on the new count arriving before the refresh. Asking for the refresh first
    // would throw this state away.
    state = owner->read_type("state");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["viewers"], 1);
    EXPECT_TRUE(owner->read_type("refresh"));

    // A frame already under way is skipped; the next one arrives whole and unchanged.
    owner->send(chunk(2, 1, 2, "tail of an old frame"), true);
    owner->send(chunk(3, 0, 2, marker + "-a"), true);
    owner->send(chunk(3, 1, 2, marker + "-b"), true);
    std::vector<std::string> received;
    // State messages may come between the chunks, so text is passed over. The tail of frame 2 is
    // binary and would land in received[0], where the comparison with frame 3 fails.
    while (received.size() < 2) {
        auto message = viewer->read();
        ASSERT_TRUE(message);
        if (message->binary)
            received.push_back(message->bytes);
    }
    EXPECT_EQ(received[0], chunk(3, 0, 2, marker + "-a"));
    EXPECT_EQ(received[1], chunk(3, 1, 2, marker + "-b"));

    // Comments: trimmed and cut to 120 characters, stamped by the relay, sent to everyone.
    viewer->send_text({ { "type", "comment" }, { "text", "  " + std::string(200, 'x') + "  " }, { "author", "Ana" }, { "danmaku", false } });
    auto comment = owner->read_type("comment");
    ASSERT_TRUE(comment);
    // Shows that trimming comes before cutting. Cutting "  xxx..." to 120 characters first would
    // keep two spaces and 118 letters, and trimming would then leave 118 instead of 120.
    EXPECT_EQ((*comment)["text"], std::string(120, 'x'));
    EXPECT_EQ((*comment)["author"], "Ana");
    EXPECT_EQ((*comment)["danmaku"], false);
    EXPECT_EQ((*comment)["fromHost"], false);
    EXPECT_TRUE((*comment)["ts"].is_number_integer());
    // The sender gets its own comment back. Reading it here also clears the way, so that the next
    // comment this viewer finds is the owner's.
    EXPECT_TRUE(viewer->read_type("comment"));
    owner->send_text({ { "type", "comment" }, { "text", "welcome" }, { "author", "Host" }, { "danmaku", true } });
    for (auto* receiver : { viewer.get(), owner.get() }) {
        comment = receiver->read_type("comment");
        ASSERT_TRUE(comment);
        EXPECT_EQ((*comment)["text"], "welcome");
        EXPECT_EQ((*comment)["fromHost"], true);
    }

    // A viewer that lost a frame asks for a whole scene through the owner.
    viewer->send_text({ { "type", "resync" } });
    EXPECT_TRUE(owner->read_type("refresh")) << log();

    owner->send_text({ { "type", "pause" }, { "value", true } });
    // Each switch is read back before the next one is sent, so the state found is the one that
    // this switch caused.
    state = viewer->read_type("state");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["paused"], true);
    owner->send_text({ { "type", "free" }, { "value", true } });
    state = viewer->read_type("state");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["freeView"], true);

    // A second viewer leaving is announced to the owner.
    std::string second_id;
    auto second = admitted(room, *owner, &second_id);
    // Destroying the client drops the connection without a farewell message, and the owner must be
    // told even so.
    second.reset();
    auto left = owner->read_type("left");
    ASSERT_TRUE(left);
    EXPECT_EQ((*left)["viewerId"], second_id);

    owner->send_text({ { "type", "end" } });
    auto closed = viewer->read_type("closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["reason"], "ended");
    EXPECT_TRUE(viewer->closed_within());
    // Asked after the viewer's socket has closed, so the ending has been carried out. The room
    // must be gone from the count, not merely marked as ended.
    EXPECT_EQ(http_request(server->port(), http::verb::get, "/health").body, R"({"rooms":0})");

    // The marker was part of several frames sent above, so finding it would mean that the relay
    // writes frame contents to its log.
    EXPECT_EQ(log().find(marker), std::string::npos) << log();
    EXPECT_NE(log().find("\"event\":\"room_created\""), std::string::npos);
}

TEST_F(RelayTest, AdmissionBatchesAnswerOnlyTheirOwnViewers)
{
    start();
    auto room = create();
    auto owner = connect_owner(room);
    std::vector<std::unique_ptr<WsClient>> viewers;
    std::vector<std::string> ids;
    // Eleven viewers, one more than a batch may hold, so that one is left over after a full batch
    // of ten. The owner's eleven requests stay unread; later typed reads skip them.
    for (int i = 0; i < 11; ++i) {
        std::string id;
        viewers.push_back(join(room, &id));
        ids.push_back(id);
    }
    json first = json::array();
    for (int i = 0; i < 10; ++i)
        first.push_back({ { "viewerId", ids[i] }, { "keyBox", "box" + std::to_string(i) } });
    owner->send_text({ { "type", "acceptBatch" }, { "entries", first } });
    for (int i = 0; i < 10; ++i) {
        // Each viewer is checked against its own box, so a relay that mixed up the entries or sent
        // one box to everybody would fail.
        auto admitted_message = viewers[i]->read_type("admitted");
        ASSERT_TRUE(admitted_message) << i;
        EXPECT_EQ((*admitted_message)["keyBox"], "box" + std::to_string(i));
    }
    // The eleventh is still waiting: no chunk for it.
    owner->send(chunk(1, 0, 1, "frame"), true);
    EXPECT_TRUE(viewers[0]->read().has_value());
    // This viewer's `waiting` was read during join, so silence is expected for text and chunks
    // alike. A read that times out makes the socket unusable, which is fine because it is not read
    // again.
    auto pending = viewers[10]->read(300ms);
    EXPECT_FALSE(pending.has_value());

    // More than ten entries in one batch break the protocol.
    json too_many = json::array();
    for (int i = 0; i < 11; ++i)
        too_many.push_back({ { "viewerId", "x" }, { "keyBox", "y" } });
    // Ten entries were accepted above and eleven are not, which places the limit exactly. The
    // owner itself is then closed, with the reason `protocol`.
    owner->send_text({ { "type", "acceptBatch" }, { "entries", too_many } });
    auto closed = owner->read_type("closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["reason"], "protocol");
}

TEST_F(RelayTest, RefusesBadInputAndKeepsServingOtherRooms)
{
    start();
    auto healthy = create();
    auto healthy_owner = connect_owner(healthy);
    // This room is set up before the bad input and used again only at the end, to show that the
    // refusals did not spread to it.
    auto healthy_viewer = admitted(healthy, *healthy_owner);

    struct Case {
        char const* name;
        // Performs the offence on a prepared room. `viewer` is null when the owner is the
        // offender, so those cases must not touch it.
        std::function<void(WsClient& owner, WsClient* viewer)> act;
        // Tells which socket is expected to be closed, and thereby whether a viewer is joined at
        // all.
        bool owner_refused;
        char const* reason;
    };
    // For the chunk case, a count of 2 allows the indexes 0 and 1, so index 2 is the first one out
    // of range. The token case has an empty action because its offence happens while connecting.
    std::vector<Case> const cases {
        { "wrong owner token", [](WsClient&, WsClient*) {}, true, "unauthorized" },
        { "unknown type from the owner", [](WsClient& owner, WsClient*) { owner.send_text({ { "type", "shout" } }); }, true, "protocol" },
        { "text that is not JSON", [](WsClient& owner, WsClient*) { owner.send("{not json", false); }, true, "protocol" },
        { "chunk index past its count", [](WsClient& owner, WsClient*) { owner.send(chunk(1, 2, 2, "x"), true); }, true, "protocol" },
        { "unknown type from a viewer", [](WsClient&, WsClient* viewer) { viewer->send_text({ { "type", "acceptBatch" }, { "entries", json::array() } }); }, false, "protocol" },
        { "comment from a viewer not admitted", [](WsClient&, WsClient* viewer) { viewer->send_text({ { "type", "comment" }, { "text", "hi" } }); }, false, "notAdmitted" },
        { "binary from a viewer", [](WsClient&, WsClient* viewer) { viewer->send(chunk(1, 0, 1, "x"), true); }, false, "protocol" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        auto room = create();
        std::unique_ptr<WsClient> owner;
        // The wrong token has to be the socket's first message, so this case cannot use
        // connect_owner, which sends the right one and expects `ready`.
        if (std::string(test.reason) == "unauthorized") {
            owner = std::make_unique<WsClient>(server->port(), "/api/presentation/connect?room=" + room["roomId"].get<std::string>());
            owner->send_text({ { "type", "host" }, { "token", "not-the-token" } });
        } else {
            owner = connect_owner(room);
        }
        std::unique_ptr<WsClient> viewer;
        if (!test.owner_refused) {
            viewer = join(room);
            // Ensures that the relay has told the owner about this viewer before the viewer
            // misbehaves.
            ASSERT_TRUE(owner->read_type("request"));
        }
        test.act(*owner, viewer.get());
        auto& refused = test.owner_refused ? *owner : *viewer;
        auto closed = refused.read_type("closed");
        // Ends the whole test on failure, so the remaining rows are not tried. SCOPED_TRACE adds
        // the name of the row to the message.
        ASSERT_TRUE(closed);
        EXPECT_EQ((*closed)["reason"], test.reason);
        EXPECT_TRUE(refused.closed_within());
        // The owner hears of the departure although the viewer was never admitted, and its own
        // socket has to stay open for that.
        if (!test.owner_refused)
            EXPECT_TRUE(owner->read_type("left"));
    }

    // Oversized frames are refused by the socket itself (1009: message too big).
    {
        auto room = create();
        auto owner = connect_owner(room);
        // With the eight header bytes this message has 65,545 bytes. The slow viewer test sends
        // 65,544 and expects them to arrive, so the two tests together fix the limit to the byte.
        owner->send(chunk(1, 0, 1, std::string(65536 + 1, 'z')), true);
        // Must come before the code is checked: the close reason is filled in when a read meets
        // the close frame.
        EXPECT_TRUE(owner->closed_within());
        EXPECT_EQ(owner->close_reason().code, 1009);
    }

    // The other room went on receiving all along.
    healthy_owner->send(chunk(9, 0, 1, "still here"), true);
    // Compares an optional with a string, so a missing message counts as a mismatch and needs no
    // separate check.
    EXPECT_EQ(healthy_viewer->read_binary(), chunk(9, 0, 1, "still here"));
}

TEST_F(RelayTest, LimitsJoinsPerAddressAndViewersPerRoom)
{
    Options options;
    options.join_burst = 3;
    // With a rate this low the burst of three decides the outcome, since next to nothing is given
    // back while the test runs.
    options.join_rate = 0.001;
    start(options);
    auto room = create(2);
    EXPECT_EQ(room["maxViewers"], 2);
    auto owner = connect_owner(room);
    // These two are never admitted, yet they fill the room of two. They must stay in scope,
    // because a viewer that disconnects no longer takes up a place.
    auto first = join(room);
    auto second = join(room);
    auto third = viewer_socket(room);
    // The third viewer sends no join message: a full room is reported as soon as the socket is
    // open.
    auto closed = third->read_type("closed", 1s);
    // The third got a socket (its join was within the burst) but the room was full.
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["reason"], "full");
    WsClient flooding(server->port(), "/api/presentation/connect?code=" + room["code"].get<std::string>());
    // The fourth connection exceeds the burst and is turned down during the upgrade. It gets no
    // socket and so no `closed` message, unlike the viewer who met a full room.
    EXPECT_TRUE(flooding.refused);
    EXPECT_NE(log().find("join_rate_limited"), std::string::npos);

    // Locked rooms take no one new.
}

TEST_F(RelayTest, LockedRoomsRefuseNewViewers)
{
    start();
    auto room = create();
    auto owner = connect_owner(room);
    owner->send_text({ { "type", "lock" }, { "value", true } });
    ASSERT_TRUE(owner->read_type("state"));
    // Only the socket is opened here. The refusal comes before the viewer has sent a join, and as
    // a `closed` message rather than a failed upgrade.
    auto viewer = viewer_socket(room);
    auto closed = viewer->read_type("closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["reason"], "locked");
}

TEST_F(RelayTest, DropsASlowViewerWithoutHoldingUpTheOthers)
{
    Options options;
    // One MiB holds about sixteen of the 65,544-byte chunks sent below, while the 400 of them come
    // to some 26 MB. A viewer that does not read soon exceeds it, even with the sockets' own
    // buffers.
    options.queue_bytes = 1024 * 1024;
    start(options);
    auto room = create();
    auto owner = connect_owner(room);
    std::string slow_id;
    // Kept connected but never read after its admission, so the departure reported at the end is
    // the relay's doing and not the client's.
    auto slow = admitted(room, *owner, &slow_id);
    auto fast = admitted(room, *owner);

    constexpr int frames = 400;
    std::string const payload(65536, 'p');
    std::atomic<int> fast_received = 0;
    // The fast viewer has to be read while the owner sends, or it would fall behind as well. Until
    // the join, this thread alone uses that client, which has no locking of its own.
    std::thread reader([&] {
        while (fast_received < frames) {
            auto message = fast->read(5s);
            // Five seconds without a message end the thread, so a lost chunk shows as a low count
            // instead of a join that never returns.
            if (!message)
                return;
            if (message->binary)
                ++fast_received;
        }
    });
    // Paced so that a reading viewer keeps up easily; the one that never reads cannot.
    for (int i = 0; i < frames; ++i) {
        owner->send(chunk(i + 1, 0, 1, payload), true);
        std::this_thread::sleep_for(2ms);
    }
    reader.join();
    EXPECT_EQ(fast_received, frames);
    auto left = owner->read_type("left", 5s);
    ASSERT_TRUE(left);
    // The id proves that the viewer who was dropped is the one that did not read.
    EXPECT_EQ((*left)["viewerId"], slow_id);
    EXPECT_NE(log().find("slow_consumer_dropped"), std::string::npos);
}

TEST_F(RelayTest, ForgetsRoomsWhoseOwnerNeverCame)
{
    Options options;
    // A room that no owner connects to may last one second. The sleep below leaves another second
    // and a half for the relay to notice.
    options.room_idle = std::chrono::seconds(1);
    start(options);
    auto room = create();
    std::this_thread::sleep_for(2500ms);
    WsClient owner(server->port(), "/api/presentation/connect?room=" + room["roomId"].get<std::string>());
    // The room is unknown by now, so the upgrade itself is declined and there is no socket to
    // carry a reason. The log is where the reason can be seen.
    EXPECT_TRUE(owner.refused);
    EXPECT_NE(log().find("\"reason\":\"expired\""), std::string::npos);
}

TEST_F(RelayTest, CreateRefusesMalformedRequests)
{
    start();
    struct Case {
        char const* body;
        unsigned status;
    };
    // The last row has the same short key and is accepted, so the second row fails for its
    // protocol number and the third for the characters in its key.
    for (auto const& test : std::vector<Case> {
             { "not json", 400 },
             { R"({"publicKey":"abc","protocol":1})", 400 },
             { R"({"publicKey":"a+b/c","protocol":2})", 400 },
             { R"({"protocol":2})", 400 },
             { R"({"publicKey":"abc","protocol":2,"maxViewers":5000})", 200 },
         }) {
        auto reply = http_request(server->port(), http::verb::post, "/api/presentation/create", test.body);
        EXPECT_EQ(reply.status, test.status) << test.body;
        // Checked before the status is looked at, because browsers hide an error reply from a page
        // on another origin when this header is missing.
        EXPECT_EQ(reply.headers[http::field::access_control_allow_origin], "*");
        if (reply.status == 200)
            EXPECT_EQ(json::parse(reply.body)["maxViewers"], Options {}.max_viewers);
    }
    // A body of spaces is not valid JSON and would give 400 if it were parsed. The 413 shows that
    // the size is judged first.
    EXPECT_EQ(http_request(server->port(), http::verb::post, "/api/presentation/create", std::string(20000, ' ')).status, 413u);
}

TEST_F(RelayTest, ServesTheViewerPageFromItsFolderOnly)
{
    // The process id keeps parallel test processes from sharing a web folder.
    auto root = std::filesystem::temp_directory_path() / ("relay-web-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "assets");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the relay can serve it.
    std::ofstream(root / "index.html") << "<!doctype html><title>live</title>";
    std::ofstream(root / "assets" / "live.js") << "console.log(1)";
    // Lies one level above the web root, where the paths with dots would lead. The file really
    // exists, so a 404 for them means refusal and not a missing file.
    std::ofstream(root.parent_path() / "relay-secret.txt") << "secret";
    Options options;
    options.web_root = root.string();
    start(options);
    auto page = http_request(server->port(), http::verb::get, "/live/");
    EXPECT_EQ(page.status, 200u);
    EXPECT_EQ(page.body, "<!doctype html><title>live</title>");
    EXPECT_NE(std::string(page.headers["Content-Security-Policy"]).find("default-src 'self'"), std::string::npos);
    auto script = http_request(server->port(), http::verb::get, "/live/assets/live.js");
    EXPECT_EQ(script.status, 200u);
    EXPECT_EQ(script.headers[http::field::content_type], "text/javascript; charset=utf-8");
    // The client sends the target exactly as written, so the dots reach the relay. The second path
    // spells them as %2e%2e, which catches a check made before decoding.
    for (auto target : { "/live/../relay-secret.txt", "/live/%2e%2e/relay-secret.txt", "/live/missing.js", "/elsewhere" })
        EXPECT_EQ(http_request(server->port(), http::verb::get, target).status, 404u) << target;
    std::filesystem::remove_all(root);
    std::filesystem::remove(root.parent_path() / "relay-secret.txt");
}

TEST(RelayOptions, ParsesFlagsAndRefusesNonsense)
{
    // Mixes both spellings, a value as the next argument and a value after an equals sign, with a
    // flag that takes none.
    auto parsed = parse_options({ "--bind", "0.0.0.0", "--port=9000", "--max-viewers", "50", "--trust-forwarded", "--room-idle", "30" });
    ASSERT_FALSE(parsed.is_error()) << parsed.error().message;
    EXPECT_EQ(parsed->options.bind_address, "0.0.0.0");
    EXPECT_EQ(parsed->options.port, 9000);
    EXPECT_EQ(parsed->options.max_viewers, 50u);
    EXPECT_TRUE(parsed->options.trust_forwarded);
    EXPECT_EQ(parsed->options.room_idle, std::chrono::seconds(30));
    EXPECT_TRUE(parse_options({ "--help" })->show_help);
    // One kind of mistake each: a port above 65535, a flag without its value, a number below the
    // minimum, an unknown flag, and a word where a number belongs.
    for (auto bad : std::vector<std::vector<std::string>> { { "--port", "70000" }, { "--port" }, { "--max-viewers", "0" }, { "--frobnicate" }, { "--join-rate", "fast" } })
        EXPECT_TRUE(parse_options(bad).is_error()) << bad[0];
}

} // namespace
} // namespace quillmark::relay
