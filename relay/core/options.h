#pragma once

#include "support/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillmark::relay {

// Everything an operator may set; the defaults suit one instance behind a TLS proxy
// on the same machine.
struct Options {
    std::string bind_address { "127.0.0.1" };
    std::uint16_t port { 8790 };
    // The built viewer page; served under /live/.
    std::string web_root;
    // Cap on every room, whatever its owner asks for.
    std::size_t max_viewers { 200 };
    std::size_t max_rooms { 1000 };
    // Join attempts per remote address: a burst, then this many per second.
    double join_burst { 40 };
    double join_rate { 10 };
    // Room creations per remote address.
    double create_burst { 10 };
    double create_rate { 0.5 };
    // Bytes waiting for one viewer before it counts as too slow and is disconnected.
    std::size_t queue_bytes { 8 * 1024 * 1024 };
    // A room whose owner has not connected within this time is forgotten.
    std::chrono::seconds room_idle { 120 };
    // No room lives longer, connected or not.
    std::chrono::seconds room_lifetime { 24 * 3600 };
    // Trust the last X-Forwarded-For hop as the client's address (behind a proxy).
    bool trust_forwarded { false };
    // Whether presenters may gzip frames (viewer pages decompress with DecompressionStream).
    bool gzip { true };
    // Redis to share rooms with other instances through; empty host: run alone.
    std::string redis_host;
    std::uint16_t redis_port { 6379 };
};

struct ParsedOptions {
    Options options;
    bool show_help { false };
    bool show_version { false };
};

Result<ParsedOptions> parse_options(std::vector<std::string> const& arguments);
std::string help_text();

} // namespace quillmark::relay
