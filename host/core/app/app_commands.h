#pragma once

#include "command_registry.h"

namespace quillmark::app {

void register_app_commands(CommandRegistry&, Platform&);

// Focuses an existing settings window or creates one; shared by the command and the menu.
Result<void> open_settings_window(Platform&);

} // namespace quillmark::app
