/*
 * Owns the one running show and decides how it reaches its audience: through a LAN server for a
 * network show, or through a local audience window. Starting builds the state and its outlet and
 * stores both; published updates then go to the LAN scene or straight to the window. The mutex
 * guards the current show and the viewer assets. Ending a show first takes it out under the lock
 * and then winds it down outside it.
 */
#include "presentation.h"

#include "lan_address.h"

#include "support/crypto.h"

#include <cmath>

namespace quillmark::present {

namespace {

constexpr char const* audience_label = "audience";

Json show_info(std::string const& id, std::optional<std::string> const& invitation)
{
    // FIXME: the channel's Json sorts members; the record's own order is lost on the way.
    return Json {
        { "id", id },
        { "invitation", invitation ? Json(*invitation) : Json(nullptr) },
        { "maxViewers", nullptr },
        { "commentsEnabled", true },
    };
}

}

Presentation::Presentation(commands::Platform& platform)
    : m_platform(platform)
{
}

Presentation::~Presentation()
{
    std::optional<ActiveShow> show;
    {
        std::lock_guard lock(m_mutex);
        show.swap(m_show);
    }
    if (show) {
        show->state->end();
        // Joining the workers here is fine: the process is on its way out.
        show->server.reset();
    }
}

// A running server was handed its own assets at start, so this affects shows started later.
void Presentation::set_viewer_assets(ViewerAssets assets)
{
    std::lock_guard lock(m_mutex);
    m_assets = std::move(assets);
}

// Captures the platform rather than this, so the listener depends on the platform's lifetime
// alone. The payload is built before posting because the comment reference may be gone by the time
// the UI task runs.
ShowState::CommentListener Presentation::comment_listener()
{
    auto* platform = &m_platform;
    return [platform](ViewerComment const& comment) {
        Json payload = comment.to_json();
        platform->executor.post_ui([platform, payload = std::move(payload)] {
            platform->windows.emit("main", "viewer-comment", payload);
        });
    };
}

Result<Json> Presentation::start_show(bool network, std::optional<std::int64_t> screen)
{
    // Held for the whole start, so two callers cannot both find m_show empty and start a show
    // each.
    std::lock_guard lock(m_mutex);
    if (m_show)
        return Error::from(show_running_error);
    auto state = std::make_shared<ShowState>(support::uuid_v4(), network ? ShowState::Network::Yes : ShowState::Network::No, comment_listener());
    auto show = network ? start_lan_show(state) : start_local_show(state, screen);
    if (show.is_error()) {
        // The state exists before its server or window does, so a failed start has to end it here.
        state->end();
        return show.release_error();
    }
    m_show = show.release_value();
    return show_info(state->id(), m_show->invitation);
}

Result<Presentation::ActiveShow> Presentation::start_lan_show(std::shared_ptr<ShowState> state)
{
    auto address = TRY(find_lan_address());
    auto server = TRY(LanServer::start(state, address, m_assets));
    // The id follows '#', a part of the address that browsers do not send with the request. It is
    // read here, before state is moved below.
    auto invitation = "http://" + server->host_string() + "/#" + state->id();
    return ActiveShow { std::move(state), std::move(server), std::move(invitation) };
}

Result<Presentation::ActiveShow> Presentation::start_local_show(std::shared_ptr<ShowState> state, std::optional<std::int64_t> screen)
{
    commands::WindowSpec spec;
    spec.label = audience_label;
    spec.page = "audience.html";
    spec.title = "Quillmark · 观众窗口";
    spec.width = audience_width;
    spec.height = audience_height;
    TRY(m_platform.windows.create(spec));
    // With two displays, 0 and 1 go fullscreen; 2 or -1 leaves an ordinary window and is not an
    // error.
    if (screen && *screen >= 0 && static_cast<std::uint64_t>(*screen) < m_platform.displays.list().size())
        m_platform.windows.fullscreen_on_display(audience_label, static_cast<int>(*screen));
    return ActiveShow { std::move(state), nullptr, std::nullopt };
}

void Presentation::end(ActiveShow show)
{
    // Ending the state before the shutdown lets parked viewers be told within the server's grace
    // period.
    show.state->end();
    if (!show.server)
        return;
    show.server->shutdown();
    // The workers leave within the shutdown grace; wait for them off the UI thread.
    auto server = std::shared_ptr<LanServer>(std::move(show.server));
    // Dropping the last reference runs the destructor, which joins the workers. A shared_ptr keeps
    // the task copyable, which a captured unique_ptr would not.
    m_platform.executor.post_background([server = std::move(server)]() mutable { server.reset(); });
}

Result<void> Presentation::stop_show()
{
    std::optional<ActiveShow> show;
    {
        std::lock_guard lock(m_mutex);
        show.swap(m_show);
    }
    if (show)
        end(std::move(*show));
    // Runs even when no show was stored, so a leftover audience window is closed as well.
    if (m_platform.windows.exists(audience_label))
        m_platform.windows.close(audience_label);
    return {};
}

Json Presentation::show_stats()
{
    std::size_t count = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_show)
            count = m_show->state->viewers().count(ViewerTable::Clock::now());
    }
    return Json { { "viewerCount", count }, { "maxViewers", nullptr } };
}

Json Presentation::displays() const
{
    auto list = Json::array();
    // Positions are scaled and rounded per display: x 1280 at a factor of 1.5 is reported as 1920.
    for (auto const& display : m_platform.displays.list()) {
        // The shell reports logical coordinates; the record gives physical pixels.
        auto physical = [&](int value) { return static_cast<std::int32_t>(std::lround(value * display.scale_factor)); };
        list.push_back(Json {
            { "name", display.name.empty() ? std::string("显示器") : display.name },
            { "x", physical(display.x) },
            { "y", physical(display.y) },
        });
    }
    return list;
}

void Presentation::audience_ready()
{
    std::lock_guard lock(m_mutex);
    // A LAN show has no local audience window to wait for, so the signal is dropped, as it is
    // without a show.
    if (!m_show || m_show->state->lan())
        return;
    m_platform.windows.emit("main", "audience-ready", m_show->state->id());
}

Result<void> Presentation::publish_audience_update(std::string const& id, Json update)
{
    std::lock_guard lock(m_mutex);
    // An update for a show that has ended or been replaced is dropped without an error.
    if (!m_show || m_show->state->id() != id)
        return {};
    auto* lan = m_show->state->lan();
    if (!lan) {
        m_platform.windows.emit(audience_label, "audience-update", update);
        return {};
    }
    // Merging and announcing happen under one lock, so revisions are published in the order they
    // were merged. A stale update yields 0 and wakes nobody.
    auto revision = TRY(lan->scene.merge(std::move(update)));
    if (revision != 0)
        lan->signal.publish_revision(revision);
    return {};
}

Result<void> Presentation::post_host_comment(std::string const& text, std::optional<bool> danmaku)
{
    std::shared_ptr<ShowState> state;
    {
        std::lock_guard lock(m_mutex);
        if (!m_show)
            return Error::from(no_show_error);
        // The copied pointer keeps the state alive if the show is stopped meanwhile, and lets
        // add_comment run without this lock.
        state = m_show->state;
    }
    state->add_comment(text, std::nullopt, danmaku.value_or(true), Sender::Host);
    return {};
}

std::shared_ptr<ShowState> Presentation::current_show() const
{
    std::lock_guard lock(m_mutex);
    return m_show ? m_show->state : nullptr;
}

} // namespace quillmark::present
