#pragma once

#include <string>

namespace quillmark::app {

inline constexpr char const* product_name = "Quillmark";
inline constexpr char const* product_version = "1.0.0-beta.1";

// The relay service origin is fixed at build time (QUILLMARK_RELAY_HOST).
std::string relay_host();

// Sent as a response header with every packaged page.
std::string content_security_policy();

} // namespace quillmark::app
