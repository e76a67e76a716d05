#pragma once

#include "commands/platform.h"

namespace quillmark::app {

commands::WindowSpec main_window_spec();
// The background follows the stored appearance so no white flash shows before paint.
commands::WindowSpec settings_window_spec(bool dark);

} // namespace quillmark::app
