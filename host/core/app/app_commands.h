#pragma once

#include "commands/command_registry.h"

namespace quillmark::app {

void register_app_commands(commands::CommandRegistry&, commands::Platform&);

// Focuses an existing settings window or creates one; shared by the command and the menu.
// `done` runs on the UI thread.
void open_settings_window(commands::Platform&, std::function<void(Result<void>)> done);

} // namespace quillmark::app
