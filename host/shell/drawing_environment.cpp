#include "drawing_environment.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace quillmark::shell {

namespace {

std::vector<std::string>& overridden()
{
    static std::vector<std::string> names;
    return names;
}

void set_unless_user_set(char const* name, char const* value)
{
    if (g_getenv(name))
        return;
    g_setenv(name, value, TRUE);
    overridden().emplace_back(name);
}

}

// Without a GPU, GTK's GL renderer runs on emulated GL: more memory and slower
// frames than cairo, and loading the emulation alone costs start-up about a
// tenth of a second.
void draw_without_gl()
{
    set_unless_user_set("GSK_RENDERER", "cairo");
    // GTK 4.16 moved the switch from GDK_DEBUG to GDK_DISABLE.
    if (gtk_get_major_version() > 4 || gtk_get_minor_version() >= 16)
        set_unless_user_set("GDK_DISABLE", "gl");
    else
        set_unless_user_set("GDK_DEBUG", "gl-disable");
}

GAppLaunchContext* launch_context_for_other_programs()
{
    GdkDisplay* display = gdk_display_get_default();
    GAppLaunchContext* context = display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : g_app_launch_context_new();
    for (auto const& name : overridden())
        g_app_launch_context_unsetenv(context, name.c_str());
    return context;
}

} // namespace quillmark::shell
