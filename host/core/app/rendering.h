#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillmark::app {

enum class Rendering { Accelerated, Software };

// QUILLMARK_RENDERING ("gpu" or "cpu") wins. Automated runs composite: WebKit's
// WebDriver screenshots never complete without compositing. Otherwise pages are
// painted on the CPU when the machine has no GPU render node: GL there is
// emulated on the CPU, and compositing through it costs several times a direct
// paint per frame.
Rendering rendering_for(std::optional<std::string> const& override_value, bool automation, bool has_gpu_render_node);

// Whether `dri` holds a render node (renderD*), i.e. a GPU the web engine can use.
bool has_gpu_render_node(std::filesystem::path const& dri = "/dev/dri");

} // namespace quillmark::app
