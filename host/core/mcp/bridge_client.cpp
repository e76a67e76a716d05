/*
 * Sends one tool call to the running desktop application over loopback HTTP and unpacks the
 * answer. The bridge file supplies port and token, exchange writes the request and reads until the
 * peer closes, and call_bridge_tool cuts off the head and picks `result` or `error` from the JSON.
 * Every network step is asynchronous but waited for at once, because the stream's deadlines apply
 * only to asynchronous operations.
 */
#include "bridge_client.h"

#include "bridge_info.h"

#include "support/app_data.h"
#include "support/json_fields.h"
#include "support/json_parse.h"
#include "support/utf8.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quillmark::mcp {

using support::trim_ascii_white_space;

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

namespace {

constexpr auto connect_timeout = 3s;
constexpr auto write_timeout = 5s;
// Longer than the bridge's 15-second wait for the page, so a hung desktop still ends.
constexpr auto read_timeout = 20s;

std::optional<std::string> read_text_file(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // On Linux a folder can be opened as a stream, so the file type is checked as well. An empty
    // file gives an empty string, not nullopt, and is left to the parser.
    if (file.bad() || !std::filesystem::is_regular_file(path))
        return std::nullopt;
    return std::move(bytes).str();
}

// Runs one asynchronous step under the stream's deadline, synchronously.
template<typename Start>
error_code run_step(asio::io_context& io, Start start)
{
    error_code result;
    // The handler writes to a local by reference, which holds because run() below returns only
    // when the step has finished. The extra parameters absorb the endpoint or byte count that some
    // steps also report.
    start([&](error_code error, auto&&...) { result = error; });
    // run() leaves the context stopped once it is out of work. Without the restart, the second
    // step's run() would return at once and report success for work not done.
    io.restart();
    io.run();
    return result;
}

Result<std::string> exchange(std::uint16_t port, std::string const& token, std::string const& body)
{
    asio::io_context io;
    beast::tcp_stream stream(io);

    stream.expires_after(connect_timeout);
    auto endpoint = tcp::endpoint(asio::ip::address_v4::loopback(), port);
    if (run_step(io, [&](auto handler) { stream.async_connect(endpoint, handler); }))
        return Error::from("无法连接到正在运行的 Quillmark 桌面应用，请先打开 Quillmark");

    // `Connection: close` asks the bridge to end the connection after its answer, and that end is
    // how the read below knows it is complete. Content-Length counts bytes, which is what size()
    // gives for UTF-8 text.
    std::string head = "POST /rpc HTTP/1.1\r\n"
                       "Host: 127.0.0.1:"
        + std::to_string(port) + "\r\n"
        + "Authorization: Bearer " + token + "\r\n"
        + "Content-Type: application/json\r\n"
        + "Content-Length: " + std::to_string(body.size()) + "\r\n"
        + "Connection: close\r\n\r\n";
    // The cast gives both list elements the same pointer type, since `head` is not const and
    // `body` is. The head and the body each get a fresh write deadline.
    for (std::string const* piece : { static_cast<std::string const*>(&head), &body }) {
        stream.expires_after(write_timeout);
        if (auto error = run_step(io, [&](auto handler) { asio::async_write(stream, asio::buffer(*piece), handler); }))
            return Error::from("发送本地桥请求失败: " + error.message());
    }

    std::string received;
    stream.expires_after(read_timeout);
    auto error = run_step(io, [&](auto handler) { asio::async_read(stream, asio::dynamic_buffer(received), handler); });
    // The read has no stop condition but the end of the stream, so eof is the normal outcome. The
    // deadline covers the whole answer and is not renewed by each arriving part.
    if (error && error != asio::error::eof)
        return Error::from("读取本地桥响应失败: " + error.message());
    return received;
}

}

Result<std::filesystem::path> bridge_file_path()
{
    // The variable's name is the one MCP client configurations already set.
    if (char const* value = std::getenv("DRIFTPAD_MCP_BRIDGE"); value && !trim_ascii_white_space(value).empty())
        return std::filesystem::path(value);
    auto root = support::application_data_root();
    if (root.is_error())
        return Error::from("无法获取 APPDATA 环境变量");
    return root.value() / bridge_file_name;
}

Result<nlohmann::json> call_bridge_tool(nlohmann::json const& params)
{
    auto path = TRY(bridge_file_path());
    return call_bridge_tool(path, params);
}

// The HTTP status is not looked at; the body alone decides. A 403 with {"error":"Forbidden"}
// therefore comes back as the error "Forbidden".
Result<nlohmann::json> call_bridge_tool(std::filesystem::path const& bridge_file, nlohmann::json const& params)
{
    auto text = read_text_file(bridge_file);
    if (!text)
        return Error::from("未找到 Quillmark 运行时桥接信息，请先启动 Quillmark 桌面应用");
    auto info = parse_bridge_info(*text);
    if (info.is_error())
        return Error::from("桥接配置文件损坏: " + info.error().message);

    nlohmann::json request = { { "method", "tools/call" }, { "params", params } };
    auto received = TRY(exchange(info->port, info->token, request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));

    // The first blank line ends the head. In "HTTP/1.1 200 OK\r\n\r\n{}" it is found at 15, so the
    // body starts at 19. The rest is parsed as it arrived, so the bridge must not send a chunked
    // body.
    auto body_start = received.find("\r\n\r\n");
    if (body_start == std::string::npos)
        return Error::from("本地桥返回了无效的 HTTP 响应");
    nlohmann::json reply;
    try {
        reply = support::parse_json(std::string_view(received).substr(body_start + 4));
    } catch (nlohmann::json::exception const& error) {
        return Error::from(std::string("解析本地桥 JSON 失败: ") + error.what());
    }
    if (auto const* result = support::field(reply, "result"))
        return *result;
    if (auto error = support::string_field(reply, "error"))
        return Error::from(*error);
    return Error::from("Quillmark 返回了未知错误");
}

} // namespace quillmark::mcp
