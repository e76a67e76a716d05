/*
 * Runs the loopback bridge through which outside tool calls reach the app. Starting it binds a
 * port, publishes port, token and process id in the bridge file, then serves requests through the
 * router. Forwarded calls block a worker until deliver_reply completes their entry in the shared
 * pending table, or stop closes that table.
 */
#include "mcp_bridge.h"

#include "support/app_data.h"
#include "support/crypto.h"

#include <unistd.h>

namespace quillmark::mcp {

namespace {

constexpr unsigned bridge_workers = 4;

}

McpBridge::McpBridge(commands::Platform& platform, WorkspaceService& workspaces, std::chrono::milliseconds page_wait)
    : m_platform(platform)
    , m_forwarder(platform, m_pending, page_wait)
    , m_router(platform, workspaces, m_forwarder)
{
}

McpBridge::~McpBridge()
{
    stop();
}

Result<void> McpBridge::start()
{
    // stop leaves m_server set, so a stopped bridge cannot be started again.
    if (m_server)
        return Error::from("启动 MCP 本地桥失败: already started");
    auto server = TRY(BridgeServer::bind_loopback());

    BridgeInfo info { server->port(), support::uuid_v4(), static_cast<std::uint32_t>(::getpid()) };
    auto folder = TRY(support::application_data_folder());
    auto path = folder / bridge_file_name;
    // Returning early here destroys the local server, which releases the port.
    TRY(write_bridge_file(path, info));

    // Set before the workers start, because each request reads this flag when it is answered.
    m_running = true;
    {
        std::lock_guard lock(m_path_mutex);
        m_bridge_path = path;
    }
    {
        std::lock_guard lock(m_record_mutex);
        m_record = info;
    }

    std::string expected = "Bearer " + info.token;
    server->start([this, expected](BridgeRequest const& request) {
        return answer_bridge_request(request, m_running.load(), expected,
            [this](std::string const& name, nlohmann::json const& arguments) { return m_router.run(name, arguments); });
    }, bridge_workers);
    m_server = std::move(server);
    return {};
}

void McpBridge::stop()
{
    m_running = false;
    std::optional<std::filesystem::path> path;
    {
        std::lock_guard lock(m_path_mutex);
        // The swap hands the path to one caller only; a repeated stop gets nullopt and skips the
        // deletion.
        path.swap(m_bridge_path);
    }
    if (path) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
    // Wake calls waiting for the page so the workers can end.
    m_pending.close();
    if (m_server)
        m_server->stop();
}

void McpBridge::deliver_reply(std::string const& id, PageReply reply)
{
    m_pending.deliver(id, std::move(reply));
}

std::optional<BridgeInfo> McpBridge::record() const
{
    std::lock_guard lock(m_record_mutex);
    return m_record;
}

std::optional<std::filesystem::path> McpBridge::bridge_path() const
{
    std::lock_guard lock(m_path_mutex);
    return m_bridge_path;
}

} // namespace quillmark::mcp
