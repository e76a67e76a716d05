#pragma once

#include "commands/platform.h"

#include <memory>

namespace quillmark::shell {

// Monitors of the default display; QUILLMARK_TEST_DISPLAYS (a JSON array of
// {name, x, y, width, height, scaleFactor, primary}) replaces them in tests.
std::unique_ptr<commands::Displays> make_displays();

// Default browser and the desktop's file manager; QUILLMARK_TEST_OPENER_LOG=<file>
// records the requests as JSON lines instead of opening anything.
std::unique_ptr<commands::Opener> make_opener();

} // namespace quillmark::shell
