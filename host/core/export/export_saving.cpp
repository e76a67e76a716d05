/*
 * Carries a save_export call from its arguments through the save dialog to a write on a background
 * worker. The reply is copied along that chain, and each branch answers it once: with an error,
 * false or true.
 */
#include "export_saving.h"

#include "strict_base64.h"

#include "files/atomic_replace.h"

namespace quillmark::exporting {

Result<void> write_export(std::filesystem::path const& target, ExportKind kind, std::string const& data)
{
    if (!is_base64_kind(kind))
        return files::atomic_replace(target, data);
    // Decoding comes first, so bad input returns before the target is touched.
    auto bytes = TRY(decode_strict_base64(data));
    return files::atomic_replace(target, bytes);
}

void register_export_commands(commands::CommandRegistry& registry, commands::Platform& platform)
{
    // The handler and both later callbacks use platform by reference, so it must outlive them.
    registry.add_async("save_export", [&platform](commands::Call const& call, commands::Reply reply) {
        auto kind = parse_export_kind(call.args["kind"].get<std::string>());
        if (kind.is_error())
            return reply(kind.release_error());
        auto extension = std::string(extension_of(*kind));
        auto suggested = suggested_file_name(call.args["name"].get<std::string>(), *kind);
        // The dialog answers later, so the callback holds its own copy of the data; being mutable,
        // it can move that text on to the worker.
        platform.dialogs.save_file(suggested, { commands::FileFilter { extension, { extension } } },
            [&platform, kind = *kind, data = call.args["data"].get<std::string>(), reply](std::optional<std::string> chosen) mutable {
                if (!chosen)
                    return reply(commands::Json(false));
                platform.executor.post_background([kind, target = std::move(*chosen), data = std::move(data), reply] {
                    auto written = write_export(target, kind, data);
                    if (written.is_error())
                        return reply(written.release_error());
                    reply(commands::Json(true));
                });
            });
    });
}

} // namespace quillmark::exporting
