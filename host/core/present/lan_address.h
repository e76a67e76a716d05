#pragma once

#include "support/result.h"

#include <boost/asio/ip/address.hpp>

namespace quillmark::present {

// Environment variable naming the address the LAN server binds to instead of the
// discovered one (tests and benchmarks set it to 127.0.0.1).
inline constexpr char const* lan_bind_variable = "QUILLMARK_LAN_BIND";
inline constexpr char const* no_lan_interface_error = "找不到局域网接口";

// The address of the interface that routes to the local network: a UDP socket is
// connected to a multicast address (which only selects a route, nothing is sent) and
// its local address read back.
Result<boost::asio::ip::address> find_lan_address();

} // namespace quillmark::present
