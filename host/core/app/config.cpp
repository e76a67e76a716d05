#include "config.h"

#ifndef QUILLMARK_RELAY_HOST
#    error "QUILLMARK_RELAY_HOST must be defined by the build"
#endif
#ifndef QUILLMARK_VERSION
#    error "QUILLMARK_VERSION must be defined by the build"
#endif

namespace quillmark::app {

char const* const product_version = QUILLMARK_VERSION;

std::string relay_host()
{
    return QUILLMARK_RELAY_HOST;
}

std::string content_security_policy()
{
    // The page channel is WebKit's script message handler, which needs no origin of
    // its own; the two channel origins stand in for the ipc: scheme and its HTTP form.
    std::string const host = relay_host();
    return "default-src 'self'; "
           "script-src 'self' 'wasm-unsafe-eval'; "
           "style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: blob:; "
           "font-src 'self' data:; "
           "connect-src 'self' ipc: http://ipc.localhost https://" + host + " wss://" + host;
}

} // namespace quillmark::app
