/*
 * Checks that a room behaves as one when its presenter and viewers are connected to different
 * relays, both run inside the test process. The fixture forks redis-server first and then starts
 * the relays against its port. A test creates a room over HTTP, connects a presenter with the
 * owner token, admits viewers through a fixed exchange of JSON messages, and compares what reaches
 * the sockets. A read that looks for one message type throws away what it skips, so reads must
 * follow the order of arrival.
 */
#include "core/relay_server.h"

#include "relay_client.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Two relay instances sharing rooms through a real redis-server on loopback.

namespace quillmark::relay {
namespace {

using namespace testing;
using nlohmann::json;

// Two runs of 87 equal letters, V for viewers and O for the presenter, so that a swapped key shows
// at once in a failure message.
std::string const viewer_key(87, 'V');
std::string const owner_key(87, 'O');

// Binding to port 0 makes the kernel choose an unused port. The acceptor closes on return, which
// leaves the number free for the caller to bind, or to find with no listener behind it.
std::uint16_t free_port()
{
    boost::asio::io_context context;
    boost::asio::ip::tcp::acceptor acceptor(context, { boost::asio::ip::make_address("127.0.0.1"), 0 });
    return acceptor.local_endpoint().port();
}

// redis-server on its own port, without persistence, in a temporary folder.
// A room made on one instance is known to another once its record arrives through
// Redis: until then that instance refuses the socket, so try again for a while.
std::unique_ptr<WsClient> connect_once_known(std::uint16_t port, json const& room)
{
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        // A declined upgrade does not throw: the client records it and open() turns false. Each
        // try therefore needs a new client, since a refused one cannot be upgraded again.
        auto attempt = std::make_unique<WsClient>(port, "/api/presentation/connect?room=" + room["roomId"].get<std::string>());
        if (attempt->open())
            return attempt;
        std::this_thread::sleep_for(20ms);
    }
    // Null means the record did not arrive within five seconds. Callers have to assert on the
    // result before using it.
    return nullptr;
}

// Owns the redis-server child process and its folder. The constructor blocks until the port
// accepts a connection, the child exits, or ten seconds pass; `ready` is true in the first case
// alone, so users test it before relying on `port`.
class RedisServer {
public:
    RedisServer()
    {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folders.
        m_folder = std::filesystem::temp_directory_path() / ("quillmark-redis-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        port = free_port();
        m_pid = fork();
        if (m_pid == 0) {
            auto port_text = std::to_string(port);
            // The empty argument after --save turns snapshots off, and --appendonly no does the
            // same for the append log, so a run starts without rooms from an earlier one.
            execlp("redis-server", "redis-server", "--port", port_text.c_str(), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
                "--dir", m_folder.c_str(), "--logfile", "/dev/null", nullptr);
            // Reached only when execlp fails, for example because the program is not installed.
            // _exit skips the exit handlers and static destructors that the child copied from the
            // test process.
            _exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            // A fresh socket per try, because one whose connect failed should not be reused.
            // Success proves that the server listens; the probe connection closes as soon as the
            // scope ends.
            boost::asio::io_context context;
            boost::asio::ip::tcp::socket socket(context);
            boost::system::error_code error;
            socket.connect({ boost::asio::ip::make_address("127.0.0.1"), port }, error);
            if (!error) {
                ready = true;
                return;
            }
            int status = 0;
            // WNOHANG makes this a poll: it returns 0 while the child runs and its pid once it has
            // exited. A missing program thus ends the wait early instead of using up the ten
            // seconds.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // The child has been reaped and its pid may be given to another process, so the
                // destructor must not signal it.
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    ~RedisServer()
    {
        // The guard matters because kill with -1 would signal every process the user may signal. A
        // child that never became ready still has its pid here and is stopped too.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Waits for the exit, so that no zombie stays behind and the server has stopped using
            // the folder before it is removed.
            waitpid(m_pid, nullptr, 0);
        }
        std::filesystem::remove_all(m_folder);
    }

    std::uint16_t port { 0 };
    bool ready { false };

private:
    std::filesystem::path m_folder;
    pid_t m_pid { -1 };
};

// Each test gets its own redis-server and a fresh pair of relays, so rooms and log lines do not
// carry over from one test to the next.
class RelayCluster : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown,
        // which is why TearDown accepts null servers.
        if (!redis.ready)
            GTEST_FAIL() << "redis-server did not start (scripts/setup.sh installs it)";
        first = start_instance();
        second = start_instance();
    }

    // Starts a relay on a port the kernel picks; read the real one from port(). Address, port and
    // Redis settings in `options` are overwritten, while the others, such as a room lifetime, pass
    // through.
    std::unique_ptr<RelayServer> start_instance(Options options = {})
    {
        options.port = 0;
        options.bind_address = "127.0.0.1";
        options.redis_host = "127.0.0.1";
        options.redis_port = redis.port;
        // The callback runs on relay threads while the test thread blocks in a client call, hence
        // the lock. Both instances append to the same string, so a log check cannot tell which one
        // wrote a line.
        auto started = RelayServer::start(options, Log([this](std::string const& line) {
            std::lock_guard lock(m_log_mutex);
            m_log += line + "\n";
        }));
        // The ASSERT macros need a function returning void, so a failed start is reported here and
        // handed on as null. Tests begin with their own ASSERT_TRUE on the pointers.
        EXPECT_FALSE(started.is_error()) << started.error().message;
        return started.is_error() ? nullptr : started.release_value();
    }

    // Returns the reply as parsed JSON. The tests take `roomId` and `ownerToken` from it for the
    // presenter and `code` for viewers.
    json create(RelayServer& server)
    {
        auto reply = http_request(server.port(), http::verb::post, "/api/presentation/create",
            json { { "publicKey", owner_key }, { "autoApprove", true }, { "protocol", 2 }, { "maxViewers", 80 } }.dump());
        EXPECT_EQ(reply.status, 200u) << reply.body;
        return json::parse(reply.body);
    }

    std::unique_ptr<WsClient> connect_owner(RelayServer& server, json const& room)
    {
        auto owner = std::make_unique<WsClient>(server.port(), "/api/presentation/connect?room=" + room["roomId"].get<std::string>());
        EXPECT_TRUE(owner->open());
        owner->send_text({ { "type", "host" }, { "token", room["ownerToken"] }, { "protocol", 2 } });
        EXPECT_TRUE(owner->read_type("ready"));
        return owner;
    }

    // Joins through `server` and is admitted by the owner, wherever the owner is.
    std::unique_ptr<WsClient> admitted(RelayServer& server, json const& room, WsClient& owner, std::string* id_out = nullptr)
    {
        auto code = room["code"].get<std::string>();
        auto viewer = std::make_unique<WsClient>(server.port(), "/api/presentation/connect?code=" + code);
        EXPECT_TRUE(viewer->open());
        viewer->send_text({ { "type", "join" }, { "publicKey", viewer_key } });
        auto waiting = viewer->read_type("waiting");
        EXPECT_TRUE(waiting);
        // Five seconds rather than the default three, as this request may have to cross Redis from
        // the viewer's instance to the owner's.
        auto request = owner.read_type("request", 5s);
        EXPECT_TRUE(request);
        if (!waiting || !request)
            return viewer;
        // Both sides must name the same viewer. This fails if an earlier request was left unread
        // on the owner's socket, so viewers are admitted one at a time.
        EXPECT_EQ((*request)["viewerId"], (*waiting)["viewerId"]);
        owner.send_text({ { "type", "acceptBatch" }, { "entries", { { { "viewerId", (*request)["viewerId"] }, { "keyBox", "Qm94" } } } } });
        auto admitted = viewer->read_type("admitted", 5s);
        EXPECT_TRUE(admitted);
        if (admitted)
            EXPECT_EQ((*admitted)["keyBox"], "Qm94");
        // Consumes the refresh that follows an admission, so that it cannot pass for the answer to
        // something a test does later.
        EXPECT_TRUE(owner.read_type("refresh"));
        if (id_out)
            *id_out = (*waiting)["viewerId"];
        return viewer;
    }

    // Stops the relays while the log members still exist: m_log and its mutex are declared after
    // the servers and so are destroyed before them, yet the callback writes to both.
    void TearDown() override
    {
        for (auto* server : { &first, &second })
            if (*server)
                (*server)->stop();
    }

    std::string log()
    {
        std::lock_guard lock(m_log_mutex);
        return m_log;
    }

    // Declared before the relays, so it is running before they start and goes away after them.
    RedisServer redis;
    std::unique_ptr<RelayServer> first;
    std::unique_ptr<RelayServer> second;

private:
    std::mutex m_log_mutex;
    std::string m_log;
};

TEST_F(RelayCluster, ViewersOnBothInstancesGetEveryFrameInOrderAndCommentsCross)
{
    ASSERT_TRUE(first && second);
    auto room = create(*first);
    auto owner = connect_owner(*first, room);
    // Indexes 0 and 3 end up on the first instance, 1 and 2 on the second. The checks further down
    // depend on this order.
    std::vector<std::unique_ptr<WsClient>> viewers;
    std::string remote_id;
    viewers.push_back(admitted(*first, room, *owner));
    viewers.push_back(admitted(*second, room, *owner, &remote_id));
    viewers.push_back(admitted(*second, room, *owner));
    viewers.push_back(admitted(*first, room, *owner));

    // Thirty frames of three chunks each, sent back to back.
    std::vector<std::string> sent;
    for (std::uint32_t sequence = 1; sequence <= 30; ++sequence)
        for (std::uint16_t index = 0; index < 3; ++index) {
            // The letter follows the sequence (1 gives 'b', 26 gives 'a') and the length follows
            // the index (2000 to 2002). Letters repeat after 26 frames, but the eight header bytes
            // still make the 90 chunks distinct.
            sent.push_back(chunk(sequence, index, 3, std::string(2000 + index, static_cast<char>('a' + sequence % 26))));
            owner->send(sent.back(), true);
        }
    // Viewers are read one after another, so the later ones' chunks, 180,810 bytes each, wait
    // unread in the meantime. Comparing by position catches loss, duplicates and reordering alike.
    for (std::size_t v = 0; v < viewers.size(); ++v) {
        for (std::size_t i = 0; i < sent.size(); ++i) {
            auto received = viewers[v]->read_binary(5s);
            ASSERT_TRUE(received) << "viewer " << v << " chunk " << i;
            ASSERT_EQ(*received, sent[i]) << "viewer " << v << " chunk " << i;
        }
    }

    // A comment from a viewer on the second instance reaches the presenter and every viewer.
    viewers[1]->send_text({ { "type", "comment" }, { "text", "  from afar  " }, { "author", "Bo" } });
    auto at_owner = owner->read_type("comment", 5s);
    ASSERT_TRUE(at_owner);
    EXPECT_EQ((*at_owner)["text"], "from afar");
    EXPECT_EQ((*at_owner)["author"], "Bo");
    for (auto& viewer : viewers) {
        auto comment = viewer->read_type("comment", 5s);
        ASSERT_TRUE(comment);
        EXPECT_EQ((*comment)["text"], "from afar");
    }

    // Stopping the second instance (as its process ending does) closes its own sockets only.
    second.reset();
    EXPECT_TRUE(viewers[1]->closed_within(5s));
    EXPECT_TRUE(viewers[2]->closed_within(5s));
    // The two departures may be announced in either order, so they are collected first. Only the
    // id of viewers[1] was kept, and that is the one looked up.
    std::set<std::string> left;
    for (int i = 0; i < 2; ++i) {
        auto message = owner->read_type("left", 5s);
        ASSERT_TRUE(message);
        left.insert((*message)["viewerId"].get<std::string>());
    }
    EXPECT_TRUE(left.contains(remote_id));
    auto after = chunk(31, 0, 1, "still here");
    owner->send(after, true);
    for (auto index : { 0, 3 }) {
        auto received = viewers[index]->read_binary(5s);
        ASSERT_TRUE(received);
        EXPECT_EQ(*received, after);
    }
    // States with older counts can still be queued ahead, so this waits for the number itself
    // instead of taking the next state.
    auto state = owner->read_until([](Message const& m) { return !m.binary && m.json().value("type", "") == "state" && m.json()["viewers"] == 2; }, 5s);
    EXPECT_TRUE(state) << "the presenter's count drops to the first instance's two viewers";
    // The frame's payload must not show up in what either relay logged.
    EXPECT_EQ(log().find("still here"), std::string::npos);
}

TEST_F(RelayCluster, ThePresenterMayConnectToAnotherInstanceThanTheOneThatMadeTheRoom)
{
    ASSERT_TRUE(first && second);
    auto room = create(*first);
    // The room record reaches the second instance through Redis.
    auto owner = connect_once_known(second->port(), room);
    ASSERT_TRUE(owner);
    owner->send_text({ { "type", "host" }, { "token", room["ownerToken"] }, { "protocol", 2 } });
    ASSERT_TRUE(owner->read_type("ready"));

    // The first instance learns where the presenter is through Redis; until then it
    // turns viewers away as too early.
    std::unique_ptr<WsClient> viewer;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!viewer && std::chrono::steady_clock::now() < deadline) {
        auto attempt = std::make_unique<WsClient>(first->port(), "/api/presentation/connect?code=" + room["code"].get<std::string>());
        attempt->send_text({ { "type", "join" }, { "publicKey", viewer_key } });
        // Takes the first text message whatever its type, because a refusal is an answer too.
        // Anything but `waiting` drops this client, and the next round connects anew.
        auto first_answer = attempt->read_until([](Message const& m) { return !m.binary; }, 2s);
        if (first_answer && first_answer->json()["type"] == "waiting")
            viewer = std::move(attempt);
        else
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(viewer);
    auto request = owner->read_type("request", 5s);
    ASSERT_TRUE(request);
    owner->send_text({ { "type", "acceptBatch" }, { "entries", { { { "viewerId", (*request)["viewerId"] }, { "keyBox", "Qm94" } } } } });
    ASSERT_TRUE(viewer->read_type("admitted", 5s));

    // A second presenter on the first instance is refused: the seat is taken elsewhere.
    WsClient intruder(first->port(), "/api/presentation/connect?room=" + room["roomId"].get<std::string>());
    // The token is the right one, so the refusal can only be about the occupied seat and not about
    // authorization.
    intruder.send_text({ { "type", "host" }, { "token", room["ownerToken"] }, { "protocol", 2 } });
    auto refusal = intruder.read_type("closed");
    ASSERT_TRUE(refusal);
    EXPECT_EQ((*refusal)["reason"], "busy");

    auto frame = chunk(1, 0, 1, "opaque");
    owner->send(frame, true);
    auto received = viewer->read_binary(5s);
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, frame);

    // The presenter leaving ends the room on every instance.
    owner.reset();
    // The presenter was on the second instance and this viewer is on the first, so the closing
    // message had to cross over. No `end` was sent: losing the connection was enough.
    auto closed = viewer->read_type("closed", 5s);
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["reason"], "ended");
}

TEST_F(RelayCluster, TheRoomExpiresOnEveryInstanceByItsPresentersClock)
{
    // Made on the first instance, presented from a second one that has a one-second lifetime.
    Options short_lived;
    short_lived.room_lifetime = std::chrono::seconds(1);
    // Replaces the instance from SetUp, which had the default lifetime. The first one keeps that
    // default, so an expiry after about a second must come from the presenter's side.
    second.reset();
    second = start_instance(short_lived);
    ASSERT_TRUE(second);
    auto room = create(*first);
    auto owner = connect_once_known(second->port(), room);
    ASSERT_TRUE(owner);
    owner->send_text({ { "type", "host" }, { "token", room["ownerToken"] }, { "protocol", 2 } });
    ASSERT_TRUE(owner->read_type("ready"));
    EXPECT_TRUE(owner->closed_within(5s));
    // The maker forgot it too: its code no longer opens a socket there.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        // The temporary client lives for this one statement, so a try that still gets in is
        // disconnected again before the pause.
        gone = !WsClient(first->port(), "/api/presentation/connect?code=" + room["code"].get<std::string>()).open();
        if (!gone)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(gone);
    EXPECT_NE(log().find(R"("reason":"expired")"), std::string::npos);
}

// A plain TEST without the fixture, since it needs a port with nothing listening. The failure must
// come back as an error value that names Redis, not as a server that starts and fails later.
TEST(RelayClusterStart, AnUnreachableRedisIsAStartError)
{
    Options options;
    options.port = 0;
    options.redis_host = "127.0.0.1";
    options.redis_port = free_port();
    auto started = RelayServer::start(options, Log([](std::string const&) {}));
    ASSERT_TRUE(started.is_error());
    EXPECT_NE(started.error().message.find("Redis"), std::string::npos) << started.error().message;
}

}
} // namespace quillmark::relay
