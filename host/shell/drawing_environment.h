#pragma once

#include <gio/gio.h>

namespace quillmark::shell {

// Has GTK draw windows with cairo and leave GL alone, for machines without a GPU.
// Must run before GTK opens its display. Variables the user set are kept.
void draw_without_gl();

// Keeps memory freed by one CPU-painted frame for the next, here and in the web
// processes started later (they inherit the bounds through the environment).
void keep_freed_memory_for_frames();

// A launch context for other programs that gives them the environment the user
// started us with, not our drawing overrides. The caller unrefs it.
GAppLaunchContext* launch_context_for_other_programs();

} // namespace quillmark::shell
