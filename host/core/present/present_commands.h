/*
 * Declares the function that exposes a Presentation through the command registry.
 */
#pragma once

#include "presentation.h"

#include "commands/command_registry.h"

namespace quillmark::present {

void register_presentation_commands(commands::CommandRegistry&, Presentation&);

} // namespace quillmark::present
