/*
 * Maps command names to methods of Presentation. Each handler unpacks its JSON arguments, calls
 * one method and returns that method's JSON, or null where there is nothing to report. Errors from
 * the methods are passed on to the caller.
 */
#include "present_commands.h"

namespace quillmark::present {

using commands::Call;
using commands::CommandResult;

namespace {

std::optional<bool> optional_bool(Json const& value)
{
    return value.is_boolean() ? std::optional(value.get<bool>()) : std::nullopt;
}

// Fractions are cut toward zero, so 1.9 becomes 1. Null and other types mean no screen was chosen.
std::optional<std::int64_t> optional_index(Json const& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
        return static_cast<std::int64_t>(value.get<double>());
    return std::nullopt;
}

}

// The handlers hold presentation by reference, so it must outlive the last call made through the
// registry.
void register_presentation_commands(commands::CommandRegistry& registry, Presentation& presentation)
{
    registry.add("start_show", [&presentation](Call const& call) -> CommandResult {
        return presentation.start_show(call.args.at("network").get<bool>(), optional_index(call.args.at("screen")));
    });
    registry.add("stop_show", [&presentation](Call const&) -> CommandResult {
        TRY(presentation.stop_show());
        return Json(nullptr);
    });
    registry.add("show_stats", [&presentation](Call const&) -> CommandResult { return presentation.show_stats(); });
    // A position in this list is what start_show takes as its screen.
    registry.add("displays", [&presentation](Call const&) -> CommandResult { return presentation.displays(); });
    registry.add("audience_ready", [&presentation](Call const&) -> CommandResult {
        presentation.audience_ready();
        return Json(nullptr);
    });
    registry.add("publish_audience_update", [&presentation](Call const& call) -> CommandResult {
        TRY(presentation.publish_audience_update(call.args.at("id").get<std::string>(), call.args.at("update")));
        return Json(nullptr);
    });
    registry.add("post_host_comment", [&presentation](Call const& call) -> CommandResult {
        // A danmaku value that is not a boolean becomes nullopt, which post_host_comment treats as
        // true.
        TRY(presentation.post_host_comment(call.args.at("text").get<std::string>(), optional_bool(call.args.at("danmaku"))));
        return Json(nullptr);
    });
}

} // namespace quillmark::present
