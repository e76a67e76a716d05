#include "app_commands.h"

#include "settings.h"
#include "window_table.h"

#include "support/app_data.h"
#include "support/serial_work.h"

namespace quillmark::app {

using namespace commands;

namespace {

CommandResult get_settings()
{
    auto folder = TRY(support::application_data_folder());
    auto settings = TRY(load_settings(folder));
    remember_relay_address(settings.relay_address);
    return Json(settings_to_json(settings));
}

CommandResult store_requested_settings(Call const& call)
{
    auto requested = settings_from_json(call.args.at("settings"));
    if (requested.is_error())
        return Error::from(argument_error("save_settings", "settings", requested.error().message));
    auto folder = TRY(support::application_data_folder());
    auto stored = TRY(store_settings(folder, requested.value()));
    remember_relay_address(stored.relay_address);
    return Json(settings_to_json(stored));
}

// The stored record goes to every window, then to the caller, in that order on the UI thread.
void announce_settings(Platform& platform, CommandResult stored, Reply const& reply)
{
    if (!stored.is_error()) {
        for (auto const* label : { "main", "settings", "audience" })
            platform.windows.emit(label, "settings-changed", stored.value());
    }
    reply(std::move(stored));
}

bool stored_appearance_is_dark()
{
    auto folder = support::application_data_folder();
    if (folder.is_error())
        return false;
    auto settings = load_settings(folder.value());
    return !settings.is_error() && settings->appearance == "dark";
}

}

void open_settings_window(Platform& platform, std::function<void(Result<void>)> done)
{
    if (platform.windows.exists("settings")) {
        platform.windows.present("settings");
        return done({});
    }
    // The window's background follows the stored appearance, read off the UI thread.
    platform.executor.post_background([&platform, done = std::move(done)] {
        bool dark = stored_appearance_is_dark();
        platform.executor.post_ui([&platform, dark, done] {
            if (platform.windows.exists("settings")) {
                platform.windows.present("settings");
                return done({});
            }
            done(platform.windows.create(settings_window_spec(dark)));
        });
    });
}

void register_app_commands(CommandRegistry& registry, Platform& platform)
{
    // Boot waits for this answer, and a reply posted from a worker would queue behind the
    // first frames; the small file is read in place. A save replaces it atomically.
    registry.add("get_settings", [](Call const&) { return get_settings(); });
    // Saves keep the order the windows sent them in.
    auto settings_file = support::SerialWork::create([&platform](std::function<void()> work) { platform.executor.post_background(std::move(work)); });
    registry.add_async("save_settings", [&platform, settings_file](Call call, Reply reply) {
        settings_file->post([&platform, call = std::move(call), reply = std::move(reply)] {
            auto stored = std::make_shared<CommandResult>(store_requested_settings(call));
            platform.executor.post_ui([&platform, stored, reply] { announce_settings(platform, std::move(*stored), reply); });
        });
    });
    registry.add_async("open_settings", [&platform](Call, Reply reply) {
        open_settings_window(platform, [reply = std::move(reply)](Result<void> opened) {
            if (opened.is_error())
                return reply(opened.release_error());
            reply(Json(nullptr));
        });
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
