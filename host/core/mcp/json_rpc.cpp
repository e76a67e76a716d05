#include "json_rpc.h"

#include "tool_catalogue.h"

#include "support/json_fields.h"
#include "support/json_parse.h"
#include "support/utf8.h"

namespace quillmark::mcp {

using support::trim_ascii_white_space;

using Json = nlohmann::json;

namespace {

constexpr char const* default_protocol_version = "2024-11-05";

std::string compact(Json const& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The request's `id` as it goes back. A number is echoed as it was written:
// the parser turns integers beyond 64 bits into doubles, which would come back
// as another number (2^64 as 1.8446744073709552e+19).
struct RequestId {
    Json value;
    std::string literal;

    std::string text() const { return literal.empty() ? compact(value) : literal; }
};

// Members in ascending key order: "error" < "id" < "jsonrpc" < "result".
std::string result_response(RequestId const& id, Json const& result)
{
    return R"({"id":)" + id.text() + R"(,"jsonrpc":"2.0","result":)" + compact(result) + "}";
}

std::string error_response(RequestId const& id, int code, std::string message)
{
    Json error = { { "code", code }, { "message", std::move(message) } };
    return R"({"error":)" + compact(error) + R"(,"id":)" + id.text() + R"(,"jsonrpc":"2.0"})";
}

// Notes the source text of a top-level `id` number while the message is built.
class RequestBuilder : public support::DepthLimitedBuilder<Json> {
    using Base = support::DepthLimitedBuilder<Json>;

public:
    explicit RequestBuilder(Json& result)
        : Base(result, true)
    {
    }

    bool key(std::string& name)
    {
        m_at_id = depth() == 1 && name == "id";
        if (m_at_id)
            id_literal.clear(); // a repeated member replaces the earlier one
        return Base::key(name);
    }
    bool number_float(double value, std::string const& source)
    {
        if (m_at_id && depth() == 1)
            id_literal = source;
        return Base::number_float(value, source);
    }

    std::string id_literal;

private:
    bool m_at_id = false;
};

Json initialize_result(Json const& params)
{
    Json version = support::string_field(params, "protocolVersion").value_or(default_protocol_version);
    return {
        { "protocolVersion", std::move(version) },
        { "capabilities", { { "tools", Json::object() } } },
        { "serverInfo", { { "name", "quillmark" }, { "version", "1.0.0" } } },
    };
}

}

std::optional<std::string> answer_line(std::string_view line, ToolCaller const& call_tool)
{
    line = trim_ascii_white_space(line);
    if (line.empty())
        return std::nullopt;

    Json message;
    std::string id_literal;
    try {
        RequestBuilder builder(message);
        support::parse_json_with<Json>(line, builder);
        id_literal = std::move(builder.id_literal);
    } catch (Json::exception const& error) {
        return error_response({ nullptr, {} }, -32700, std::string("Parse error: ") + error.what());
    }

    // Notifications, and batches (lists have no `id`), get no answer.
    if (!message.is_object() || !message.contains("id"))
        return std::nullopt;
    RequestId id { message["id"], std::move(id_literal) };
    auto method = support::string_field(message, "method").value_or("");
    auto const* found_params = support::field(message, "params");
    Json params = found_params ? *found_params : Json::object();

    if (method == "initialize")
        return result_response(id, initialize_result(params));
    if (method == "ping")
        return result_response(id, Json::object());
    if (method == "tools/list")
        return result_response(id, { { "tools", tool_catalogue() } });
    if (method == "tools/call")
        return result_response(id, call_tool(params));
    return error_response(id, -32601, "Method not found: " + method);
}

} // namespace quillmark::mcp
