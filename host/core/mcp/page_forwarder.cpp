/*
 * Turns the page's asynchronous reply into a blocking call. The worker opens a pending entry,
 * posts the command to the UI thread and sleeps on the future. The entry's id travels in the
 * payload and comes back with the reply, which is how the two are matched.
 */
#include "page_forwarder.h"

namespace quillmark::mcp {

namespace {

constexpr char const* no_main_window = "Quillmark 主编辑窗口尚未就绪";
// The 15 is fixed text matching page_reply_wait; change them together.
constexpr char const* timed_out = "前端执行超时（15秒），请确认 Driftpad 主窗口已加载完成";
constexpr char const* page_failed = "前端执行失败";

}

PageForwarder::PageForwarder(commands::Platform& platform, PendingCalls& pending, std::chrono::milliseconds wait)
    : m_platform(platform)
    , m_pending(pending)
    , m_wait(wait)
{
}

Result<nlohmann::json> PageForwarder::forward(std::string const& tool, nlohmann::json const& arguments)
{
    auto call = m_pending.open();
    if (!call)
        return Error::from(timed_out);
    auto& [id, reply] = *call;

    nlohmann::json payload = { { "id", id }, { "tool", tool }, { "arguments", arguments } };
    // Runs after this frame may have gone, so id and payload are owned by the lambda.
    m_platform.executor.post_ui([&windows = m_platform.windows, &pending = m_pending, id = id, payload = std::move(payload)] {
        if (!windows.exists("main")) {
            pending.deliver(id, { false, nullptr, no_main_window });
            return;
        }
        windows.emit("main", "mcp-command", payload);
    });

    if (reply.wait_for(m_wait) != std::future_status::ready) {
        // Drops the entry, so a late reply finds no id and is ignored.
        m_pending.remove(id);
        return Error::from(timed_out);
    }
    PageReply answer;
    try {
        answer = reply.get();
    } catch (std::future_error const&) {
        // The table was closed for exit while this call waited.
        return Error::from(timed_out);
    }
    if (!answer.ok)
        return Error::from(answer.error.value_or(page_failed));
    if (answer.result.is_null())
        return nlohmann::json { { "ok", true } };
    return std::move(answer.result);
}

} // namespace quillmark::mcp
