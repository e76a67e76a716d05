#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>

namespace quillmark::shell {

// Serves the embedded pages as app://main/<path> with the content security policy header.
void register_page_scheme(WebKitWebContext*);

struct PageAsset {
    std::string bytes;
    std::string content_type;
};
// One embedded page file by its path ("viewer.html", "assets/x.js").
std::optional<PageAsset> find_page_asset(std::string const& path);

} // namespace quillmark::shell
