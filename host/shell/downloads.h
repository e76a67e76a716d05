#pragma once

#include <webkit/webkit.h>

namespace quillmark::shell {

// Page downloads (the editor's standard PNG exports) go to the user's download
// folder under the page's suggested name, numbered instead of replacing a file.
// Connects the view's own network session: a view driven by automation does not
// use the default one. Each session is connected once.
void route_page_downloads(WebKitWebView* view);

} // namespace quillmark::shell
