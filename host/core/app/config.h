#pragma once

#include "quillmark_version.h"

#include <string>

namespace quillmark::app {

inline constexpr char const* product_name = "Quillmark";
inline constexpr char const* product_version = QUILLMARK_VERSION;

// The relay service origin is fixed at build time (QUILLMARK_RELAY_HOST).
std::string relay_host();

// Sent as a response header with every packaged page.
std::string content_security_policy();

} // namespace quillmark::app
