#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillmark::present {

// The built viewer page, by name: "viewer.html", "viewer.js" or "viewer.css". The shell
// fills it from its packaged pages; null when a file is missing.
using ViewerAssets = std::function<std::shared_ptr<std::string const>(std::string_view name)>;

} // namespace quillmark::present
