// Raw bytes on a LAN show connection, parsed with the LAN server's limits and routed
// against a running show with a scene and comments. Answers are what the routes may
// give; a request answered 200 re-parses from its own serialised form identically
// and is answered 200 again with the same body (a comment post: the next comment).
#include "fuzz_support.h"

#include "present/lan_routes.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/write.hpp>

#include <sstream>

namespace http = boost::beast::http;
using namespace quillmark::present;

namespace {

constexpr char const* show_id = "6b1f7c2e-9d3a-4e5b-8c7d-1a2b3c4d5e6f";
constexpr char const* host_string = "127.0.0.1:8080";

struct Parsed {
    LanRequest request;
    BodyState body_state;
};

constexpr std::uint32_t header_limit = 16 * 1024;

std::optional<Parsed> parse(std::string_view bytes, std::uint32_t head_limit = header_limit)
{
    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.header_limit(head_limit);
    parser.body_limit(LanRoutes::comment_body_limit);
    boost::system::error_code error;
    std::size_t used = 0;
    while (used < bytes.size() && !parser.is_done()) {
        auto consumed = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), error);
        used += consumed;
        if (error == http::error::need_more && consumed > 0)
            error = {};
        if (error)
            break;
    }
    if (error == http::error::body_limit && parser.is_header_done())
        return Parsed { parser.release(), BodyState::TooLarge };
    if (error || !parser.is_done())
        return std::nullopt;
    return Parsed { parser.release(), BodyState::Complete };
}

LanResponse answer(LanRoutes& routes, Parsed const& parsed)
{
    auto outcome = routes.route(parsed.request, parsed.body_state);
    if (auto* response = std::get_if<LanResponse>(&outcome))
        return *response;
    return routes.scene_answer(std::get<SceneWait>(outcome));
}

std::string serialised(LanRequest request)
{
    request.prepare_payload();
    std::ostringstream text;
    text << request;
    return text.str();
}

}

Json without_time_stamps(Json value)
{
    if (value.is_object()) {
        value.erase("ts");
        for (auto& [key, member] : value.items())
            member = without_time_stamps(std::move(member));
    } else if (value.is_array()) {
        for (auto& item : value)
            item = without_time_stamps(std::move(item));
    }
    return value;
}

// A running show with a scene at revision 3 and one comment, as every input finds it.
struct Show {
    std::shared_ptr<ShowState> state = std::make_shared<ShowState>(show_id, ShowState::Network::Yes, nullptr);
    LanRoutes routes { state, host_string, [](std::string_view name) -> SharedText {
                          return name == "viewer.js" ? nullptr : std::make_shared<std::string const>(std::string(name));
                      } };

    Show()
    {
        Json baseline = { { "revision", 3 }, { "reset", true }, { "view", { { "zoom", 1 } } }, { "order", { "a" } },
            { "objects", { { "a", { { "left", 1 } } } } } };
        FUZZ_CHECK(!state->lan()->scene.merge(baseline).is_error());
        state->lan()->signal.publish_revision(3);
        state->add_comment("first", std::nullopt, true, Sender::Viewer);
    }
};

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto parsed = parse(quillmark::fuzz::input_text(data, size));
    if (!parsed)
        return 0;

    Show show;
    auto first = answer(show.routes, *parsed);
    FUZZ_CHECK(first.status == 200 || first.status == 204 || first.status == 400 || first.status == 403 || first.status == 404);
    if (first.status != 200)
        return 0;
    FUZZ_CHECK(first.body);
    bool json = first.content_type.starts_with("application/json");
    if (json)
        FUZZ_CHECK(!Json::parse(*first.body, nullptr, false).is_discarded());

    // Writing a head out normalises it (a space after each colon, a Content-Length), so a
    // head just under the server's limit may come back a little over it.
    auto text = serialised(parsed->request);
    auto again = parse(text, 2 * header_limit);
    FUZZ_CHECK(again && again->body_state == BodyState::Complete);
    FUZZ_CHECK(again->request.method_string() == parsed->request.method_string());
    FUZZ_CHECK(again->request.target() == parsed->request.target());
    FUZZ_CHECK(again->request.body() == parsed->request.body());
    FUZZ_CHECK(serialised(again->request) == text);

    // The same request to a show in the same state gets the same answer; comments'
    // time stamps are the one thing allowed to differ.
    Show same;
    auto second = answer(same.routes, *again);
    FUZZ_CHECK(second.status == 200 && second.content_type == first.content_type);
    if (json)
        FUZZ_CHECK(without_time_stamps(Json::parse(*second.body)) == without_time_stamps(Json::parse(*first.body)));
    else
        FUZZ_CHECK(*second.body == *first.body);
    return 0;
}
