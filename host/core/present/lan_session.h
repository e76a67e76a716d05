#pragma once

#include "lan_routes.h"

#include <boost/asio/ip/tcp.hpp>

#include <memory>

namespace quillmark::present {

// Serves one connection until it closes: reads a request, answers it (scene requests
// after their wait), reads the next.
void serve_connection(boost::asio::ip::tcp::socket, std::shared_ptr<LanRoutes>);

} // namespace quillmark::present
