// Raw bytes on a desktop bridge connection, read the way the bridge reads them: beast
// parses the request, and a head beast refuses is scanned for the request line and the
// Authorization values. Whatever arrives gets an answer from the request matrix, and
// where beast reads a head, the scan reads it the same way.
#include "fuzz_support.h"

#include "mcp/bridge_request.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace http = boost::beast::http;
using Json = nlohmann::json;

namespace {

constexpr char const* expected = "Bearer 5e0b0c8a-2f8e-4f0e-8a53-0a6c1d2e3f40";

bool is_authorized(quillmark::mcp::BridgeRequest const& request)
{
    for (auto const& value : request.authorization) {
        if (value == expected)
            return true;
    }
    return false;
}

quillmark::mcp::BridgeRequest head_of(http::request<http::string_body> const& message)
{
    quillmark::mcp::BridgeRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (auto const& field : message) {
        if (field.name() == http::field::authorization)
            request.authorization.emplace_back(field.value());
    }
    return request;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto bytes = quillmark::fuzz::input_text(data, size);
    auto head_end = bytes.find("\r\n\r\n");

    http::request_parser<http::string_body> parser;
    // Not eager: put returns once the head is parsed, so the head's fields are read
    // before a chunked body's trailer fields join them, as the server reads them.
    parser.eager(false);
    parser.header_limit(16 * 1024);
    parser.body_limit(64 * 1024);
    boost::system::error_code error;
    quillmark::mcp::BridgeRequest head;
    std::size_t used = 0;
    while (used < bytes.size() && !error && !parser.is_done()) {
        bool const had_head = parser.is_header_done();
        auto consumed = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), error);
        if (!had_head && parser.is_header_done())
            head = head_of(parser.get());
        if (error == http::error::need_more) {
            error = {};
            if (consumed == 0)
                break;
        }
        used += consumed;
    }
    // A peer that closes before sending anything is end of stream, as the socket read reports it;
    // the parser's own end of file is only for a message already under way.
    if (!parser.is_done() && !error && used == bytes.size() && parser.got_some())
        parser.put_eof(error);

    quillmark::mcp::BridgeRequest request;
    if (parser.is_header_done() && head_end != std::string_view::npos) {
        request = head;
        if (parser.is_done() && !error)
            request.body = parser.get().body();

        // Differential: on a head beast accepts, the fallback scan agrees with it.
        auto scanned = quillmark::mcp::scan_request_head(bytes.substr(0, head_end + 4));
        FUZZ_CHECK(!scanned.body);
        FUZZ_CHECK(scanned.method == request.method);
        FUZZ_CHECK(scanned.target == request.target);
        FUZZ_CHECK(scanned.authorization == request.authorization);
    } else {
        request = quillmark::mcp::scan_request_head(head_end == std::string_view::npos ? bytes : bytes.substr(0, head_end + 4));
        FUZZ_CHECK(!request.body);
    }

    int calls = 0;
    auto runner = [&calls](std::string const& name, Json const& arguments) -> quillmark::Result<Json> {
        ++calls;
        if (name.empty())
            return quillmark::Error::from("未知工具: ");
        return Json { { "name", name }, { "arguments", arguments } };
    };
    auto answer = quillmark::mcp::answer_bridge_request(request, true, expected, runner);
    bool allowed = is_authorized(request) && request.method == "POST" && request.target == "/rpc";
    FUZZ_CHECK(answer.status == (allowed ? answer.status : 403u));
    FUZZ_CHECK(answer.status == 200 || answer.status == 400 || answer.status == 403);
    FUZZ_CHECK(request.body || answer.status != 200);
    auto body = Json::parse(answer.body, nullptr, false);
    FUZZ_CHECK(body.is_object());
    FUZZ_CHECK(answer.status == 200 ? body.contains("ok") : body["error"].is_string());
    FUZZ_CHECK(calls <= 1);
    return 0;
}
