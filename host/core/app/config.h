#pragma once

#include <string>

namespace quillmark::app {

inline constexpr char const* product_name = "Quillmark";
// From the project version in CMakeLists.txt.
extern char const* const product_version;

// The relay service origin is fixed at build time (QUILLMARK_RELAY_HOST).
std::string relay_host();

// Sent as a response header with every packaged page.
std::string content_security_policy();

} // namespace quillmark::app
