#pragma once

#include "hub.h"
#include "options.h"

#include <boost/asio/ip/tcp.hpp>

namespace quillmark::relay {

// Serves one HTTP connection: room creation, the viewer page's files, and the
// upgrade of /api/presentation/connect to a room socket.
void serve_http(boost::asio::ip::tcp::socket, Hub&, Options const&);

} // namespace quillmark::relay
