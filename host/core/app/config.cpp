#include "config.h"

#include "relay_address.h"

#ifndef QUILLMARK_RELAY_HOST
#    error "QUILLMARK_RELAY_HOST must be defined by the build"
#endif
#ifndef QUILLMARK_VERSION
#    error "QUILLMARK_VERSION must be defined by the build"
#endif

namespace quillmark::app {

char const* const product_version = QUILLMARK_VERSION;

std::string default_relay_address()
{
    return "https://" QUILLMARK_RELAY_HOST;
}

std::string content_security_policy()
{
    // The page channel is WebKit's script message handler, which needs no origin of
    // its own; the two channel origins stand in for the ipc: scheme and its HTTP form.
    return "default-src 'self'; "
           "script-src 'self' 'wasm-unsafe-eval'; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: blob:; "
           "font-src 'self' data:; "
           "connect-src 'self' ipc: http://ipc.localhost " + relay_connect_sources(current_relay_address());
}

} // namespace quillmark::app
