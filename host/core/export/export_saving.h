#pragma once

#include "export_kind.h"

#include "commands/command_registry.h"

#include <filesystem>
#include <string>

namespace quillmark::exporting {

// The bytes for the chosen file: decoded for PNG kinds (nothing is written on bad
// input), the text itself otherwise, written with the atomic replace.
Result<void> write_export(std::filesystem::path const& target, ExportKind, std::string const& data);

// `save_export`: the save dialog with the suggested name and one filter, then the write
// on a worker thread. true when written, false when the dialog was cancelled.
void register_export_commands(commands::CommandRegistry&, commands::Platform&);

} // namespace quillmark::exporting
