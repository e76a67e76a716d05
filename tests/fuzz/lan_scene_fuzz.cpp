// A run of scene updates (one JSON text per NUL-separated part) into the LAN copy of
// the scene. A merge never leaves the store unreadable: after every update, stale or
// refused ones included, the revision never goes back and every answer a viewer can
// get is a JSON list.
#include "fuzz_support.h"

#include "present/lan_scene.h"
#include "support/json_parse.h"

using quillmark::present::Json;
using quillmark::present::LanScene;

namespace {

void check_readable(LanScene& scene, std::uint64_t since)
{
    auto text = scene.read(since);
    if (!text) {
        FUZZ_CHECK(scene.revision() == 0 || since == scene.revision());
        return;
    }
    auto answer = Json::parse(*text, nullptr, false);
    FUZZ_CHECK(answer.is_array() && !answer.empty());
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    LanScene scene;
    std::uint64_t revision = 0;
    for (auto part : quillmark::fuzz::split_input(quillmark::fuzz::input_text(data, size))) {
        // Updates reach the store through the host's depth-limited parser, like every message.
        auto update = quillmark::support::parse_json_or_discarded<Json>(part);
        if (update.is_discarded())
            continue;
        auto merged = scene.merge(std::move(update));
        if (!merged.is_error() && *merged != 0) {
            FUZZ_CHECK(*merged > revision);
            revision = *merged;
        }
        FUZZ_CHECK(scene.revision() == revision);
        FUZZ_CHECK(scene.history_size() <= LanScene::max_history_entries);
        for (std::uint64_t since : { std::uint64_t { 0 }, revision > 0 ? revision - 1 : 0, revision > 1 ? revision - 2 : 0, revision })
            check_readable(scene, since);
        if (revision)
            FUZZ_CHECK(scene.full_record().is_object());
    }
    return 0;
}
