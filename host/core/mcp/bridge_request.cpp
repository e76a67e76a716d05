/*
 * Decides the bridge's answer to a request without touching a socket. The checks run in a fixed
 * order: running, then authorization, method and target, then the body, then its JSON, and only
 * then is a tool listed or run. scan_request_head builds the same request structure from raw head
 * text, so both kinds of request can go through answer_bridge_request.
 */
#include "bridge_request.h"

#include "tool_catalogue.h"
#include "tool_envelope.h"

#include "support/crypto.h"
#include "support/json_fields.h"
#include "support/json_parse.h"
#include "support/utf8.h"

#include <cctype>

namespace quillmark::mcp {

using support::is_valid_utf8;

using Json = nlohmann::json;

namespace {

BridgeAnswer json_answer(unsigned status, Json const& body)
{
    return { status, body.dump(-1, ' ', false, Json::error_handler_t::replace) };
}

// One matching value among several is enough, and no values at all means no. `expected` is
// compared with the entire header value, so it must include the scheme, as in "Bearer " followed
// by the token.
bool is_authorized(std::vector<std::string> const& values, std::string_view expected)
{
    bool authorized = false;
    // The token is a secret: compare every candidate without an early exit.
    for (auto const& value : values)
        authorized |= support::constant_time_equals(value, expected);
    return authorized;
}

bool is_authorization_name(std::string_view name)
{
    constexpr std::string_view wanted = "authorization";
    if (name.size() != wanted.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Header names ignore letter case. The cast matters because tolower() is undefined for
        // negative char values.
        if (std::tolower(static_cast<unsigned char>(name[i])) != wanted[i])
            return false;
    }
    return true;
}

std::string_view trim_optional_white_space(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}

BridgeRequest scan_request_head(std::string_view head)
{
    BridgeRequest request;
    // With no body, even an authorized POST to /rpc ends as 400.
    request.body.reset();
    bool first = true;
    // Takes one line off the front of `head`, ended by \n or \r\n. A last line without an ending
    // is returned whole and leaves `head` empty, which stops the loops.
    auto next_line = [&head] {
        auto end = head.find('\n');
        auto line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view {} : head.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return line;
    };
    while (!head.empty()) {
        auto line = next_line();
        if (first) {
            first = false;
            auto space = line.find(' ');
            // "POST /rpc HTTP/1.1" gives "POST" and "/rpc". Without a space the whole line becomes
            // the method and the target stays empty, which is later refused.
            request.method = std::string(line.substr(0, space));
            if (space != std::string_view::npos) {
                auto rest = line.substr(space + 1);
                request.target = std::string(rest.substr(0, rest.find(' ')));
            }
            continue;
        }
        // The blank line closes the head, so nothing after it can be taken for a header.
        if (line.empty())
            break;
        auto colon = line.find(':');
        if (colon == std::string_view::npos || !is_authorization_name(line.substr(0, colon)))
            continue;
        // A folded value reads as the HTTP parser reads it: its non-empty pieces joined by one space.
        std::string value(trim_optional_white_space(line.substr(colon + 1)));
        // Following lines that begin with a space or tab belong to this value: "Authorization:
        // Bearer" and then "  abc" read as "Bearer abc". Blank pieces are skipped so that they add
        // no second space.
        while (!head.empty() && (head.front() == ' ' || head.front() == '\t')) {
            auto piece = trim_optional_white_space(next_line());
            if (piece.empty())
                continue;
            if (!value.empty())
                value += ' ';
            value += piece;
        }
        request.authorization.push_back(std::move(value));
    }
    return request;
}

BridgeAnswer answer_bridge_request(BridgeRequest const& request, bool running, std::string_view expected_authorization, ToolRunner const& run_tool)
{
    if (!running)
        return { 503, {} };
    // A wrong token, method and target share one answer, so the caller cannot tell which was at
    // fault. This comes before the body is examined, so an unauthorized caller learns nothing
    // about its JSON.
    if (!is_authorized(request.authorization, expected_authorization) || request.method != "POST" || request.target != "/rpc")
        return json_answer(403, { { "error", "Forbidden" } });
    if (!request.body || !is_valid_utf8(*request.body))
        return json_answer(400, { { "error", "Invalid body" } });

    Json message;
    try {
        message = support::parse_json(*request.body);
    } catch (Json::exception const& error) {
        return json_answer(400, { { "error", std::string("Invalid JSON: ") + error.what() } });
    }

    auto method = support::string_field(message, "method").value_or("");
    auto const* found_params = support::field(message, "params");
    // Absent params, like absent arguments below, become an empty object, so later code sees JSON
    // of the usual shape.
    Json params = found_params ? *found_params : Json::object();

    if (method == "tools/list")
        return json_answer(200, { { "ok", true }, { "result", { { "tools", tool_catalogue() } } } });
    if (method == "tools/call") {
        auto name = support::string_field(params, "name").value_or("");
        auto const* found_arguments = support::field(params, "arguments");
        Json arguments = found_arguments ? *found_arguments : Json::object();
        // The envelope receives the tool's Result itself, error included. A failed tool therefore
        // still answers 200 with `ok` true, and the failure is left for the envelope to express.
        return json_answer(200, { { "ok", true }, { "result", tool_result_envelope(run_tool(name, arguments)) } });
    }
    // An unknown method is also a 200; `ok` false and the error text carry the refusal. A message
    // without a method ends here with an empty name.
    return json_answer(200, { { "ok", false }, { "error", "Unsupported method: " + method } });
}

} // namespace quillmark::mcp
