#include "json_rpc.h"

#include "text.h"
#include "tool_catalogue.h"

namespace quillmark::mcp {

using Json = nlohmann::json;

namespace {

constexpr char const* default_protocol_version = "2024-11-05";

std::string response_text(Json id, char const* kind, Json payload)
{
    Json response = { { "jsonrpc", "2.0" }, { "id", std::move(id) }, { kind, std::move(payload) } };
    return response.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string error_response(Json id, int code, std::string message)
{
    return response_text(std::move(id), "error", { { "code", code }, { "message", std::move(message) } });
}

Json initialize_result(Json const& params)
{
    Json version = default_protocol_version;
    if (params.is_object()) {
        if (auto requested = params.find("protocolVersion"); requested != params.end() && requested->is_string())
            version = *requested;
    }
    return {
        { "protocolVersion", std::move(version) },
        { "capabilities", { { "tools", Json::object() } } },
        { "serverInfo", { { "name", "quillmark" }, { "version", "1.0.0" } } },
    };
}

}

std::optional<std::string> answer_line(std::string_view line, ToolCaller const& call_tool)
{
    line = trim_white_space(line);
    if (line.empty())
        return std::nullopt;

    Json message;
    try {
        message = Json::parse(line);
    } catch (Json::exception const& error) {
        return error_response(nullptr, -32700, std::string("Parse error: ") + error.what());
    }

    // Notifications, and batches (lists have no `id`), get no answer.
    if (!message.is_object() || !message.contains("id"))
        return std::nullopt;
    Json id = message["id"];
    std::string method;
    if (auto found = message.find("method"); found != message.end() && found->is_string())
        method = found->get<std::string>();
    Json params = Json::object();
    if (auto found = message.find("params"); found != message.end())
        params = *found;

    if (method == "initialize")
        return response_text(std::move(id), "result", initialize_result(params));
    if (method == "ping")
        return response_text(std::move(id), "result", Json::object());
    if (method == "tools/list")
        return response_text(std::move(id), "result", { { "tools", tool_catalogue() } });
    if (method == "tools/call")
        return response_text(std::move(id), "result", call_tool(params));
    return error_response(std::move(id), -32601, "Method not found: " + method);
}

} // namespace quillmark::mcp
