/*
 * Chooses accelerated or software rendering from an explicit override, or else from automation and
 * the presence of a GPU render node.
 */
#include "rendering.h"

#include <system_error>

namespace quillmark::app {

Rendering rendering_for(std::optional<std::string> const& override_value, bool automation, bool has_gpu_render_node)
{
    if (override_value == "gpu")
        return Rendering::Accelerated;
    if (override_value == "cpu")
        return Rendering::Software;
    return automation || has_gpu_render_node ? Rendering::Accelerated : Rendering::Software;
}

bool has_gpu_render_node(std::filesystem::path const& dri)
{
    std::error_code error;
    // A missing or unreadable directory sets the error instead of throwing, and so counts as
    // having no node.
    for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with("renderD"))
            return true;
    }
    return false;
}

} // namespace quillmark::app
