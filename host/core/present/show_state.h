#pragma once

#include "change_signal.h"
#include "comment_store.h"
#include "lan_scene.h"
#include "viewer_table.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace quillmark::present {

// The LAN half of a show: the merged scene and the signal that wakes parked viewers.
struct LanState {
    LanScene scene;
    ChangeSignal signal;
};

// One show's record, shared by the Presentation state and the LAN workers. Each part
// has its own lock; nothing here takes two at once.
class ShowState {
public:
    using CommentListener = std::function<void(ViewerComment const&)>;
    enum class Network {
        No,
        Yes,
    };

    ShowState(std::string id, Network, CommentListener);

    std::string const& id() const { return m_id; }
    bool is_running() const { return m_running.load(); }
    // Flips the running flag and wakes every parked request.
    void end();

    ViewerTable& viewers() { return m_viewers; }
    CommentStore& comments() { return m_comments; }
    // Null for shows without a LAN server.
    LanState* lan() { return m_lan.get(); }

    // Stores the comment, then (with the store's lock released) wakes LAN viewers and
    // tells the listener. nullopt when the text was empty.
    std::optional<ViewerComment> add_comment(std::string_view text, std::optional<std::string_view> author, bool danmaku, Sender);

private:
    std::string m_id;
    std::atomic<bool> m_running { true };
    ViewerTable m_viewers;
    CommentStore m_comments;
    std::unique_ptr<LanState> m_lan;
    CommentListener m_on_comment;
};

} // namespace quillmark::present
