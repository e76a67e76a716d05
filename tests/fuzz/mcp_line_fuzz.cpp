// One line of the MCP stdio transport: every line is answered with one well-formed
// JSON-RPC response, or not at all (blank lines, notifications, batches).
#include "fuzz_support.h"

#include "mcp/json_rpc.h"
#include "support/json_parse.h"
#include "support/utf8.h"
#include "mcp/tool_envelope.h"

using Json = nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto line = quillmark::fuzz::input_text(data, size);
    // The transport splits at line ends before a line gets here.
    if (line.find('\n') != std::string_view::npos)
        return 0;
    int calls = 0;
    auto caller = [&calls](Json const& params) {
        ++calls;
        // The tool's answer echoes what it got, so odd params travel through the envelope.
        return quillmark::mcp::tool_success_envelope({ { "params", params } });
    };
    auto answer = quillmark::mcp::answer_line(line, caller);

    // What the transport can read: nesting past the host's limit is a parse error too.
    auto request = quillmark::support::parse_json_or_discarded<Json>(quillmark::support::trim_white_space(line));
    bool wants_answer = !request.is_discarded() && request.is_object() && request.contains("id");
    if (!answer) {
        FUZZ_CHECK(!wants_answer);
        FUZZ_CHECK(!request.is_discarded() || quillmark::support::trim_white_space(line).empty());
        return 0;
    }
    FUZZ_CHECK(answer->find('\n') == std::string::npos);
    auto response = Json::parse(*answer, nullptr, false);
    FUZZ_CHECK(!response.is_discarded() && response.is_object());
    FUZZ_CHECK(response.value("jsonrpc", "") == "2.0");
    FUZZ_CHECK(response.contains("id"));
    FUZZ_CHECK(response.contains("result") != response.contains("error"));
    if (wants_answer)
        FUZZ_CHECK(response["id"] == request["id"] || response.contains("error"));
    else
        FUZZ_CHECK(response["id"].is_null() && response["error"]["code"] == -32700);
    FUZZ_CHECK(calls <= 1);
    return 0;
}
