#pragma once

#include "bridge_info.h"
#include "bridge_server.h"
#include "page_forwarder.h"
#include "pending_calls.h"
#include "tool_router.h"
#include "workspace_service.h"

#include "commands/platform.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace quillmark::mcp {

// The desktop side of agent control: the loopback bridge, its bridge file and the
// calls waiting for the editor page. One per windowed process, from setup to exit.
class McpBridge {
public:
    McpBridge(commands::Platform&, WorkspaceService&, std::chrono::milliseconds page_wait = page_reply_wait);
    ~McpBridge();

    // Once. On failure nothing is left running and the message says why.
    Result<void> start();
    // Clears the running flag, deletes the bridge file, ends the workers. Idempotent.
    void stop();

    // `mcp_reply`: hands the page's answer to the waiting call, if any still waits.
    void deliver_reply(std::string const& id, PageReply);

    bool running() const { return m_running.load(); }
    std::optional<BridgeInfo> record() const;
    std::optional<std::filesystem::path> bridge_path() const;

private:
    commands::Platform& m_platform;
    PendingCalls m_pending;
    PageForwarder m_forwarder;
    ToolRouter m_router;

    std::atomic<bool> m_running { false };
    mutable std::mutex m_path_mutex;
    std::optional<std::filesystem::path> m_bridge_path;
    mutable std::mutex m_record_mutex;
    std::optional<BridgeInfo> m_record;
    std::unique_ptr<BridgeServer> m_server;
};

} // namespace quillmark::mcp
