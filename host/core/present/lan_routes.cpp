/*
 * Answers the HTTP requests of one show's LAN viewers. route() first checks the Host header, the
 * running state and the transfer coding, then serves the page assets without authorization and
 * demands the bearer value for the scene and comment routes. An accepted scene request yields a
 * SceneWait instead of a response: has_news() tells whether that wait is over, and scene_answer()
 * builds the reply. Comments are read from and added to the show itself.
 */
#include "lan_routes.h"

#include "support/crypto.h"
#include "support/json_parse.h"

#include <charconv>

namespace quillmark::present {

namespace http = boost::beast::http;

namespace {

constexpr std::string_view json_type = "application/json; charset=utf-8";
constexpr std::size_t max_viewer_id_bytes = 64;

std::string_view view(boost::beast::string_view text) { return { text.data(), text.size() }; }

LanResponse refused() { return LanResponse { .status = 403 }; }
LanResponse bad_request() { return LanResponse { .status = 400 }; }

LanResponse json_answer(nlohmann::ordered_json const& body)
{
    return LanResponse { .status = 200, .content_type = json_type, .body = std::make_shared<std::string const>(body.dump()) };
}

std::string_view trim_ascii_space(std::string_view text)
{
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

}

// The first parameter with a matching name decides, and nothing is percent-decoded. For "since",
// "a=1&since=7" gives 7, while "since=&since=7" gives nullopt because the empty first value ends
// the search.
std::optional<std::uint64_t> query_number(std::string_view query, std::string_view name)
{
    while (true) {
        auto end = query.find('&');
        auto parameter = query.substr(0, end);
        auto equals = parameter.find('=');
        if (parameter.substr(0, equals) == name) {
            if (equals == std::string_view::npos)
                return std::nullopt;
            auto value = parameter.substr(equals + 1);
            // One leading plus is accepted; the digit check that follows turns away "++7" and
            // "-7".
            if (value.starts_with('+'))
                value.remove_prefix(1);
            if (value.empty() || value.front() < '0' || value.front() > '9')
                return std::nullopt;
            std::uint64_t number = 0;
            auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            // A value beyond 64 bits, or one with trailing characters such as "7x", counts as no
            // number.
            if (error != std::errc() || rest != value.data() + value.size())
                return std::nullopt;
            return number;
        }
        if (end == std::string_view::npos)
            return std::nullopt;
        query.remove_prefix(end + 1);
    }
}

// The show pointer is moved into m_show, so the id is read through the member; m_show must
// therefore be declared before m_expected_authorization.
LanRoutes::LanRoutes(std::shared_ptr<ShowState> show, std::string host_string, ViewerAssets assets)
    : m_show(std::move(show))
    , m_host_string(std::move(host_string))
    , m_expected_authorization("Bearer " + m_show->id())
    , m_assets(std::move(assets))
{
}

bool LanRoutes::is_authorized(LanRequest const& request) const
{
    // The show id is the access token: compare in constant time, and look at every
    // Authorization header without stopping at the first match.
    bool authorized = false;
    auto [first, last] = request.equal_range(http::field::authorization);
    for (auto it = first; it != last; ++it)
        authorized |= support::constant_time_equals(view(it->value()), m_expected_authorization);
    return authorized;
}

RouteOutcome LanRoutes::route(LanRequest const& request, BodyState body_state)
{
    // The Host value must equal m_host_string exactly, including letter case. A missing header and
    // a stopped show get the same 403.
    auto host = request.find(http::field::host);
    if (host == request.end() || host->value() != m_host_string || !m_show->is_running())
        return refused();
    // A transfer coding other than chunked leaves the body's end unknown: nothing after
    // such a head can be trusted to be this request's.
    if (request.find(http::field::transfer_encoding) != request.end() && !request.chunked())
        return bad_request();

    std::string_view target = view(request.target());
    auto question = target.find('?');
    auto path = target.substr(0, question);
    auto query = question == std::string_view::npos ? std::string_view {} : target.substr(question + 1);
    auto method = request.method();

    if (method == http::verb::get && path == "/")
        return asset("viewer.html", "text/html; charset=utf-8");
    if (method == http::verb::get && path == "/viewer.js")
        return asset("viewer.js", "text/javascript; charset=utf-8");
    if (method == http::verb::get && path == "/viewer.css")
        return asset("viewer.css", "text/css; charset=utf-8");

    // An unknown path, a wrong method and a failed authorization all end in one 403, so the answer
    // does not tell them apart.
    bool scene_route = method == http::verb::get && path == "/scene";
    bool comments_route = method == http::verb::get && path == "/comments";
    bool comment_route = method == http::verb::post && path == "/comment";
    if (!(scene_route || comments_route || comment_route) || !is_authorized(request))
        return refused();
    if (scene_route)
        return scene(request, query);
    if (comments_route)
        return comments(query);
    return post_comment(request, body_state);
}

LanResponse LanRoutes::asset(char const* name, std::string_view content_type)
{
    // An empty asset provider and a null result both lead to 404.
    auto bytes = m_assets ? m_assets(name) : nullptr;
    if (!bytes)
        return LanResponse { .status = 404 };
    return LanResponse { .status = 200, .content_type = content_type, .body = std::move(bytes) };
}

std::variant<LanResponse, SceneWait> LanRoutes::scene(LanRequest const& request, std::string_view query)
{
    auto header = request.find("X-Viewer-Id");
    auto viewer = header == request.end() ? std::string_view {} : trim_ascii_space(view(header->value()));
    // The id must have 1 to 64 bytes once the surrounding white space is gone.
    if (viewer.empty() || viewer.size() > max_viewer_id_bytes)
        return refused();
    SceneWait wait;
    // The viewer is touched on every accepted scene request, but its since value counts only when
    // touch() returns true; otherwise the wait keeps its default.
    if (m_show->viewers().touch(std::string(viewer), ViewerTable::Clock::now()))
        wait.since = query_number(query, "since").value_or(0);
    // Left unset when absent or malformed, in which case has_news() does not end the wait for new
    // comments.
    wait.comment_seq = query_number(query, "commentSeq");
    return wait;
}

// Revision 0 is not news, and the test is inequality: revision 3 with since 5 is answered too.
// Comments need a higher number, so a commentSeq of 4 is news at 5 but not at 4. An ended show
// also counts, which releases the remaining waits.
bool LanRoutes::has_news(ChangeSignal::Value const& value, SceneWait const& wait)
{
    bool scene_news = value.revision != 0 && value.revision != wait.since;
    bool comment_news = wait.comment_seq && *wait.comment_seq < value.comment_seq;
    return !value.active || scene_news || comment_news;
}

LanResponse LanRoutes::scene_answer(SceneWait const& wait)
{
    auto* lan = m_show->lan();
    if (lan == nullptr || !lan->signal.read().active)
        return refused();
    auto text = lan->scene.read(wait.since);
    // Checked again after the read, so a show that stopped in the meantime gets a refusal instead
    // of its scene.
    if (!m_show->is_running())
        return refused();
    LanResponse response;
    response.scene_headers = true;
    response.viewer_count = m_show->viewers().count(ViewerTable::Clock::now());
    response.comment_seq = m_show->comments().last_id();
    // Without text the reply is a 204 that still carries the viewer count and the last comment id.
    if (text) {
        response.status = 200;
        response.content_type = json_type;
        response.body = std::move(text);
    } else {
        response.status = 204;
        response.content_type = json_type;
    }
    return response;
}

LanResponse LanRoutes::comments(std::string_view query)
{
    // A missing or malformed number becomes 0, and since ids start at 1 that returns every comment
    // still kept.
    auto since = query_number(query, "since").value_or(0);
    auto list = nlohmann::ordered_json::array();
    for (auto const& comment : m_show->comments().since(since))
        list.push_back(comment.to_json());
    return json_answer({ { "enabled", true }, { "comments", std::move(list) } });
}

LanResponse LanRoutes::post_comment(LanRequest const& request, BodyState body_state)
{
    // An oversized body is turned away before any parsing.
    if (body_state == BodyState::TooLarge)
        return bad_request();
    auto body = support::parse_json_or_discarded(request.body());
    if (body.is_discarded() || !body.is_object())
        return bad_request();
    auto text = body.find("text");
    if (text == body.end() || !text->is_string())
        return bad_request();
    std::optional<std::string> author;
    // A null author is the same as none, and the store then fills in its default name; any other
    // non-string is a 400. The danmaku flag below follows the same pattern, with true as its
    // default.
    if (auto it = body.find("author"); it != body.end() && !it->is_null()) {
        if (!it->is_string())
            return bad_request();
        author = it->get<std::string>();
    }
    bool danmaku = true;
    if (auto it = body.find("danmaku"); it != body.end() && !it->is_null()) {
        if (!it->is_boolean())
            return bad_request();
        danmaku = it->get<bool>();
    }
    // route() checked this before the body was parsed; the second check refuses a comment for a
    // show that has stopped since.
    if (!m_show->is_running())
        return refused();
    auto stored = m_show->add_comment(text->get_ref<std::string const&>(), author, danmaku, Sender::Viewer);
    if (!stored)
        return bad_request();
    return json_answer({ { "comment", stored->to_json() }, { "ok", true } });
}

} // namespace quillmark::present
