#pragma once

#include "platform.h"

namespace quillmark::app {

WindowSpec main_window_spec();
// The background follows the stored appearance so no white flash shows before paint.
WindowSpec settings_window_spec(bool dark);

} // namespace quillmark::app
