#include "drawing_environment.h"

#include <gtk/gtk.h>
#include <malloc.h>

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

// Painted on the CPU, each frame passes a few whole-window bitmaps through
// malloc, in the UI process and in the web process. With glibc's defaults the
// heap top is trimmed after each frame and grown again on the next, so every
// frame pays page faults on fresh zeroed pages: measured here, the UI process
// spent 50-60 ms of CPU per pan frame that way against 11-13 ms with the freed
// memory kept for reuse. The bounds keep at most 128 MiB of freed memory.
namespace malloc_bounds {
constexpr int mmap_threshold = 32 << 20;
constexpr int trim_threshold = 128 << 20;
constexpr int top_pad = 16 << 20;
}

void keep_freed_memory_for_frames()
{
    mallopt(M_MMAP_THRESHOLD, malloc_bounds::mmap_threshold);
    mallopt(M_TRIM_THRESHOLD, malloc_bounds::trim_threshold);
    mallopt(M_TOP_PAD, malloc_bounds::top_pad);
    // The web process reads the same bounds when WebKit starts it.
    std::string tunables = "glibc.malloc.mmap_threshold=" + std::to_string(malloc_bounds::mmap_threshold)
        + ":glibc.malloc.trim_threshold=" + std::to_string(malloc_bounds::trim_threshold)
        + ":glibc.malloc.top_pad=" + std::to_string(malloc_bounds::top_pad);
    set_unless_user_set("GLIBC_TUNABLES", tunables.c_str());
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
