#pragma once

#include "presentation.h"

#include "../app/command_registry.h"

namespace quillmark::present {

void register_presentation_commands(app::CommandRegistry&, Presentation&);

} // namespace quillmark::present
