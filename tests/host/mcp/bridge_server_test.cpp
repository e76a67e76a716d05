// The bridge server on real loopback sockets: every request that reaches it gets an
// answer before the connection closes, however its body falls short.
#include "mcp/bridge_request.h"
#include "mcp/bridge_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmark::mcp {
namespace {

using namespace std::chrono_literals;

constexpr char const* token = "5e0b0c8a-2f8e-4f0e-8a53-0a6c1d2e3f40";
std::string const expected = std::string("Bearer ") + token;

// The answer holds the raw bytes, status line and headers included. The time runs from just after
// the connect until reading ends, so it covers sending as well.
struct Exchange {
    std::string answer;
    std::chrono::milliseconds took;
};

enum class Then {
    HalfClose,  // the client says it has nothing more to send
    Wait,       // the client keeps the connection open and waits
};

// Sends `request`, then `trailing` bytes of filler body, and reads until the server
// closes (at most 10 s, so a server that never answers fails instead of hanging).
Exchange exchange(std::uint16_t port, std::string const& request, Then then, std::size_t trailing = 0)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    // The receive timeout makes a blocked recv return an error, which ends the read loop below
    // just as an orderly close does.
    timeval limit { 10, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto start = std::chrono::steady_clock::now();
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the whole test process.
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string filler(64 * 1024, 'x');
    for (std::size_t sent = 0; sent < trailing;) {
        auto count = ::send(fd, filler.data(), std::min(filler.size(), trailing - sent), MSG_NOSIGNAL);
        // The server may answer and close before the filler is through, so a failed send isn't a
        // test failure. Whatever answer arrived is still read below.
        if (count <= 0)
            break;
        sent += static_cast<std::size_t>(count);
    }
    // Shutting down the write side alone gives the server an end of stream while this side can
    // still receive the answer.
    if (then == Then::HalfClose)
        ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    while (true) {
        auto count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return { answer, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start) };
}

// The length is text rather than a number so that tests can declare values no integer type holds,
// such as 10^30, or lengths that don't match the body they send.
std::string head(std::string const& content_length, std::string const& authorization = expected)
{
    return "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + authorization
        + "\r\nContent-Type: application/json\r\nContent-Length: " + content_length + "\r\nConnection: close\r\n\r\n";
}

// Cuts after the first blank line, four bytes past where it was found, and gives an empty string
// if the head never ended. Chunked bodies are not decoded.
std::string body_of(std::string const& answer)
{
    auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string {} : answer.substr(end + 4);
}

// Starts a real server on loopback for each test and connects it to answer_bridge_request with the
// running flag set. Tool calls would get an empty object, so the outcomes depend on how the
// request was read.
class BridgeServerWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto bound = BridgeServer::bind_loopback(read_timeout);
        ASSERT_FALSE(bound.is_error()) << bound.error().message;
        m_server = std::move(*bound);
        m_server->start([](BridgeRequest const& request) {
            return answer_bridge_request(request, true, expected, [](std::string const&, nlohmann::json const&) -> Result<nlohmann::json> {
                return nlohmann::json::object();
            });
        }, 2);
    }

    // Kept short so that the cases that wait finish quickly, and used as the upper bound for
    // half-closed requests: an answer that arrives sooner cannot have been triggered by this
    // timeout.
    static constexpr auto read_timeout = 600ms;
    std::unique_ptr<BridgeServer> m_server;
};

TEST_F(BridgeServerWire, BodiesThatCannotBeReadAreAnswered400BeforeTheClose)
{
    std::string list = R"({"method":"tools/list"})";
    struct Case {
        char const* what;
        std::string request;
        Then then;
        std::size_t trailing;
    };
    // The rows cover three ways to fall short: fewer bytes than declared, a declared size that is
    // too large, and a length that doesn't fit in 64 bits (2^64 is one more than the largest such
    // value). The chunked row announces 0x40, or 64, bytes and sends three. Those carrying the
    // right token must give 400, not a silent close.
    std::vector<Case> cases {
        { "short body, half-closed", head("100") + list, Then::HalfClose, 0 },
        { "short body, left open", head("100") + list, Then::Wait, 0 },
        { "no body at all, half-closed", head("10"), Then::HalfClose, 0 },
        { "65 MiB declared", head(std::to_string(65ull * 1024 * 1024)) + list, Then::Wait, 0 },
        { "65 MiB declared, body still coming", head(std::to_string(65ull * 1024 * 1024)), Then::Wait, 512 * 1024 },
        { "2^64 declared", head("18446744073709551616") + list, Then::Wait, 0 },
        { "10^30 declared", head("1000000000000000000000000000000") + list, Then::Wait, 0 },
        { "10^30 declared, half-closed", head("1000000000000000000000000000000"), Then::HalfClose, 0 },
        { "chunked, cut short", "POST /rpc HTTP/1.1\r\nAuthorization: " + expected + "\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n{\"m", Then::HalfClose, 0 },
    };
    for (auto const& [what, request, then, trailing] : cases) {
        // With trailing set to 512 KiB the client is still sending when the refusal comes. The
        // answer has to survive that, since closing a TCP socket with unread input can reset the
        // connection and lose it.
        auto [answer, took] = exchange(m_server->port(), request, then, trailing);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << what << ": " << answer;
        EXPECT_NE(answer.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos) << what;
        EXPECT_EQ(body_of(answer), R"({"error":"Invalid body"})") << what;
        if (then == Then::HalfClose) {
            EXPECT_LT(took, read_timeout) << what << ": a half-closed request is answered at once";
        }
    }
}

TEST_F(BridgeServerWire, UnreadableRequestsWithoutTheTokenAreStillForbidden)
{
    // Authorization is judged before readability: the same 10^30 length that gives 400 with the
    // right token gives 403 here. A head that is missing or cut off counts as having no token, and
    // the right token on a GET is still refused.
    std::vector<std::pair<char const*, std::string>> cases {
        { "wrong token, 10^30 declared", head("1000000000000000000000000000000", "Bearer nope") },
        { "wrong token, short body", head("50", "Bearer nope") + "{" },
        { "no request line", "\r\n\r\n" },
        { "head cut short", "POST /rpc HTTP/1.1\r\nAuthorization: Bea" },
        { "token in a head beast refuses, but on GET", "GET /rpc HTTP/1.1\r\nAuthorization: " + expected + "\r\nContent-Length: 1000000000000000000000000000000\r\n\r\n" },
    };
    for (auto const& [what, request] : cases) {
        auto answer = exchange(m_server->port(), request, Then::HalfClose).answer;
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 403")) << what << ": " << answer;
        EXPECT_EQ(body_of(answer), R"({"error":"Forbidden"})") << what;
    }
}

TEST_F(BridgeServerWire, WholeRequestsStillWork)
{
    std::string list = R"({"method":"tools/list"})";
    // The client doesn't half-close, so the server has to recognise the end of the body from
    // Content-Length.
    auto answer = exchange(m_server->port(), head(std::to_string(list.size())) + list, Then::Wait).answer;
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_EQ(nlohmann::json::parse(body_of(answer))["result"]["tools"].size(), 15u);

    // Chunk sizes are hexadecimal: 5 covers {"met and 12 means 18 bytes for the rest. The split
    // falls inside a key, so the body parses only once the chunks are joined.
    std::string chunked = "POST /rpc HTTP/1.1\r\nAuthorization: " + expected + "\r\nTransfer-Encoding: chunked\r\n\r\n"
        + "5\r\n{\"met\r\n12\r\nhod\":\"tools/list\"}\r\n0\r\n\r\n";
    auto chunked_answer = exchange(m_server->port(), chunked, Then::Wait).answer;
    EXPECT_TRUE(chunked_answer.starts_with("HTTP/1.1 200")) << chunked_answer;
}

}
} // namespace quillmark::mcp
