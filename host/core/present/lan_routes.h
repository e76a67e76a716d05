#pragma once

#include "show_state.h"
#include "viewer_assets.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillmark::present {

using LanRequest = boost::beast::http::request<boost::beast::http::string_body>;

struct LanResponse {
    unsigned status { 403 };
    std::string_view content_type; // empty: no content headers (403, 400)
    SharedText body;
    bool scene_headers { false };
    std::size_t viewer_count { 0 };
    std::uint64_t comment_seq { 0 };
};

// A scene request that passed its checks and is to be answered from the scene store,
// possibly after waiting for a change.
struct SceneWait {
    std::uint64_t since { 0 };
    std::optional<std::uint64_t> comment_seq;
};

using RouteOutcome = std::variant<LanResponse, SceneWait>;

enum class BodyState {
    Complete,
    TooLarge, // more than the comment body limit arrived; the rest was not read
};

// The LAN server's request handling, apart from any socket.
class LanRoutes {
public:
    static constexpr std::size_t comment_body_limit = 2048;
    static constexpr auto scene_wait = std::chrono::seconds(2);

    LanRoutes(std::shared_ptr<ShowState>, std::string host_string, ViewerAssets);

    RouteOutcome route(LanRequest const&, BodyState);
    // Whether a parked scene request has anything to receive yet.
    static bool has_news(ChangeSignal::Value const&, SceneWait const&);
    // The final answer of a scene request, once it has news or waited long enough.
    LanResponse scene_answer(SceneWait const&);

    std::string const& host_string() const { return m_host_string; }
    ShowState& show() { return *m_show; }

private:
    LanResponse comments(std::string_view query);
    LanResponse post_comment(LanRequest const&, BodyState);
    std::variant<LanResponse, SceneWait> scene(LanRequest const&, std::string_view query);
    LanResponse asset(char const* name, std::string_view content_type);
    bool is_authorized(LanRequest const&) const;

    std::shared_ptr<ShowState> m_show;
    std::string m_host_string;
    std::string m_expected_authorization;
    ViewerAssets m_assets;
};

// The first parameter of that name, as an unsigned decimal (optional leading '+');
// missing or malformed values are absent.
std::optional<std::uint64_t> query_number(std::string_view query, std::string_view name);

} // namespace quillmark::present
