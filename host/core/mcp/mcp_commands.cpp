/*
 * Connects the bridge to the app's command registry. One command gathers the bridge's state into a
 * JSON record, and the other turns the page's arguments into a PageReply that wakes the waiting
 * worker. Both handlers keep a reference to the bridge, so it must outlive their use.
 */
#include "mcp_commands.h"

#include "files/paths.h"

#include <filesystem>

namespace quillmark::mcp {

using Json = nlohmann::json;

Json mcp_status_record(bool running, std::optional<std::uint16_t> port,
    std::optional<std::string> const& bridge_path, std::optional<std::string> const& binary_path)
{
    Json snippet = nullptr;
    if (binary_path) {
        // For a binary at /opt/q this gives
        // {"mcpServers":{"quillmark":{"command":"/opt/q","args":["--mcp"]}}}.
        snippet = { { "mcpServers", { { "quillmark", { { "command", *binary_path }, { "args", Json::array({ "--mcp" }) } } } } } };
    }
    // Unknown values become null, so all five keys are present in every record.
    return {
        { "running", running },
        { "port", port ? Json(*port) : Json() },
        { "bridgePath", bridge_path ? Json(*bridge_path) : Json() },
        { "binaryPath", binary_path ? Json(*binary_path) : Json() },
        { "configSnippet", std::move(snippet) },
    };
}

std::optional<std::string> executable_path()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty())
        return std::nullopt;
    return files::path_text(path);
}

void register_mcp_commands(commands::CommandRegistry& registry, McpBridge& bridge)
{
    registry.add("mcp_status", [&bridge](commands::Call const&) -> commands::CommandResult {
        auto record = bridge.record();
        auto path = bridge.bridge_path();
        // The record outlives stop while the path does not: a stopped bridge still reports its
        // port, with bridgePath null.
        return mcp_status_record(bridge.running(), record ? std::optional(record->port) : std::nullopt,
            path ? std::optional(files::path_text(*path)) : std::nullopt, executable_path());
    });
    registry.add("mcp_reply", [&bridge](commands::Call const& call) -> commands::CommandResult {
        auto const& args = call.args;
        PageReply reply;
        // Indexing a const value requires the key to exist, so this relies on the registry's
        // argument check.
        reply.ok = args["ok"].get<bool>();
        reply.result = args["result"];
        if (args["error"].is_string())
            reply.error = args["error"].get<std::string>();
        bridge.deliver_reply(args["id"].get<std::string>(), std::move(reply));
        return Json(nullptr);
    });
}

} // namespace quillmark::mcp
