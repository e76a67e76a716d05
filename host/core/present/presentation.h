#pragma once

#include "lan_server.h"
#include "show_state.h"
#include "viewer_assets.h"

#include "commands/platform.h"
#include "support/result.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillmark::present {

using commands::Json;

inline constexpr char const* show_running_error = "请先结束当前演示";
inline constexpr char const* no_show_error = "当前未在演示中";

// The host's presentation state: at most one running show, its audience window or LAN
// server. Lock order: this state's mutex may be held while taking one of the show's
// own locks, never the other way round.
class Presentation {
public:
    static constexpr int audience_width = 960;
    static constexpr int audience_height = 600;

    explicit Presentation(commands::Platform&);
    ~Presentation();

    void set_viewer_assets(ViewerAssets);

    Result<Json> start_show(bool network, std::optional<std::int64_t> screen);
    Result<void> stop_show();
    Json show_stats();
    Json displays() const;
    void audience_ready();
    Result<void> publish_audience_update(std::string const& id, Json update);
    Result<void> post_host_comment(std::string const& text, std::optional<bool> danmaku);

    // The running show's shared record, for tests and diagnostics.
    std::shared_ptr<ShowState> current_show() const;

private:
    struct ActiveShow {
        std::shared_ptr<ShowState> state;
        std::unique_ptr<LanServer> server;
        std::optional<std::string> invitation;
    };

    Result<ActiveShow> start_lan_show(std::shared_ptr<ShowState>);
    Result<ActiveShow> start_local_show(std::shared_ptr<ShowState>, std::optional<std::int64_t> screen);
    ShowState::CommentListener comment_listener();
    void end(ActiveShow);

    commands::Platform& m_platform;
    mutable std::mutex m_mutex;
    std::optional<ActiveShow> m_show;
    ViewerAssets m_assets;
};

} // namespace quillmark::present
