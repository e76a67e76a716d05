#pragma once

namespace quillmark::shell {

// Page downloads (the editor's standard PNG exports) go to the user's download
// folder under the page's suggested name, numbered instead of replacing a file.
void route_page_downloads();

} // namespace quillmark::shell
