/*
 * Fixed descriptions of the main and settings windows. The labels matter beyond this table,
 * because caller_rejection compares them to decide which commands a window may call.
 */
#include "window_table.h"

namespace quillmark::app {

using namespace commands;

WindowSpec main_window_spec()
{
    WindowSpec spec;
    spec.label = "main";
    spec.page = "index.html";
    spec.title = "Quillmark";
    spec.width = 1250;
    spec.height = 800;
    spec.min_width = 760;
    spec.min_height = 500;
    return spec;
}

WindowSpec settings_window_spec(bool dark)
{
    WindowSpec spec;
    spec.label = "settings";
    spec.page = "settings.html";
    spec.title = "Quillmark 设置";
    spec.width = 600;
    spec.height = 500;
    spec.background = dark ? Rgba { 28, 28, 30, 255 } : Rgba { 246, 246, 244, 255 };
    return spec;
}

} // namespace quillmark::app
