#pragma once

#include <nlohmann/json.hpp>

#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quillmark::mcp {

// What the editor page answers for a forwarded call (`mcp_reply`).
struct PageReply {
    bool ok { false };
    nlohmann::json result;             // null when absent
    std::optional<std::string> error;
};

// Calls forwarded to the page that wait for its reply, by call id. Each operation
// takes the lock once; nothing else is locked while it is held.
class PendingCalls {
public:
    // A fresh call id and the receiving end of its one-shot channel; nullopt once the
    // table was closed for exit.
    std::optional<std::pair<std::string, std::future<PageReply>>> open();
    // Sends the reply if the id is still waiting; unknown or expired ids are ignored.
    void deliver(std::string const& id, PageReply);
    void remove(std::string const& id);
    // Wakes every waiter (their futures report a broken promise) and refuses new calls.
    void close();

private:
    std::mutex m_mutex;
    std::map<std::string, std::promise<PageReply>> m_waiting;
    bool m_closed { false };
};

} // namespace quillmark::mcp
