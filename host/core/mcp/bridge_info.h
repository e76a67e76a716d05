#pragma once

#include "support/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillmark::mcp {

// Where the desktop bridge listens, published in the bridge file.
struct BridgeInfo {
    std::uint16_t port { 0 };
    std::string token;
    std::uint32_t pid { 0 };
};

inline constexpr char const* bridge_file_name = "mcp-bridge.json";

// Pretty JSON with two spaces, members in the order port, token, pid.
std::string bridge_info_text(BridgeInfo const&);

// The parser's message on failure.
Result<BridgeInfo> parse_bridge_info(std::string_view text);

// Plain write (not write-and-rename: readers may poll it), created readable by the
// owner only because it holds the bearer token.
Result<void> write_bridge_file(std::filesystem::path const&, BridgeInfo const&);

} // namespace quillmark::mcp
