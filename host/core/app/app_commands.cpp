#include "app_commands.h"

#include "settings.h"
#include "window_table.h"

#include "../support/app_data.h"

namespace quillmark::app {

namespace {

CommandResult get_settings()
{
    auto folder = TRY(support::application_data_folder());
    return Json(settings_to_json(TRY(load_settings(folder))));
}

CommandResult save_settings(Platform& platform, Call const& call)
{
    auto requested = settings_from_json(call.args.at("settings"));
    if (requested.is_error())
        return Error::from(argument_error("save_settings", "settings", requested.error().message));
    auto folder = TRY(support::application_data_folder());
    auto stored = TRY(store_settings(folder, requested.value()));
    Json payload = settings_to_json(stored);
    for (auto const* label : { "main", "settings", "audience" })
        platform.windows.emit(label, "settings-changed", payload);
    return payload;
}

}

Result<void> open_settings_window(Platform& platform)
{
    if (platform.windows.exists("settings")) {
        platform.windows.present("settings");
        return {};
    }
    bool dark = false;
    if (auto folder = support::application_data_folder()) {
        if (auto settings = load_settings(folder.value()))
            dark = settings->appearance == "dark";
    }
    return platform.windows.create(settings_window_spec(dark));
}

void register_app_commands(CommandRegistry& registry, Platform& platform)
{
    registry.add("get_settings", [](Call const&) { return get_settings(); });
    registry.add("save_settings", [&platform](Call const& call) { return save_settings(platform, call); });
    registry.add("open_settings", [&platform](Call const&) -> CommandResult {
        TRY(open_settings_window(platform));
        return Json(nullptr);
    });
    registry.add("open_external_url", [&platform](Call const& call) -> CommandResult {
        auto url = call.args.at("url").get<std::string>();
        if (!url.starts_with("https://") && !url.starts_with("http://"))
            return Error::from("仅支持打开 http/https 链接");
        TRY(platform.opener.open_url(url));
        return Json(nullptr);
    });
}

} // namespace quillmark::app
