#pragma once

#include <string>

namespace quillmark::app {

inline constexpr char const* product_name = "Quillmark";
// From the project version in CMakeLists.txt.
extern char const* const product_version;

// Sent as a response header with every packaged page; `connect-src` allows the relay
// the settings name.
std::string content_security_policy();

} // namespace quillmark::app
