#pragma once

#include "pending_calls.h"
#include "commands/platform.h"
#include "support/result.h"

#include <chrono>
#include <string>

namespace quillmark::mcp {

inline constexpr auto page_reply_wait = std::chrono::seconds(15);

// Hands a tool call to the editor page of the main window as `mcp-command` and waits
// for its `mcp_reply`. Blocks the calling (bridge worker) thread; window calls happen
// on the UI thread.
class PageForwarder {
public:
    PageForwarder(commands::Platform&, PendingCalls&, std::chrono::milliseconds wait = page_reply_wait);

    Result<nlohmann::json> forward(std::string const& tool, nlohmann::json const& arguments);

private:
    commands::Platform& m_platform;
    PendingCalls& m_pending;
    std::chrono::milliseconds m_wait;
};

} // namespace quillmark::mcp
