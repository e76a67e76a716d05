#pragma once

#include "support/result.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::mcp {

// One HTTP request to the bridge, as far as the bridge looks at it.
struct BridgeRequest {
    std::string method;                          // "POST", "GET", …
    std::string target;                          // path and query as sent
    std::vector<std::string> authorization;      // values of every Authorization header
    std::optional<std::string> body;             // absent: not all of it arrived, or past the size cap
};

struct BridgeAnswer {
    unsigned status { 200 };
    std::string body; // compact JSON; empty for 503
};

using ToolRunner = std::function<Result<nlohmann::json>(std::string const& name, nlohmann::json const& arguments)>;

// The request line and Authorization values of a head the HTTP parser refused (a
// Content-Length it cannot represent, a head cut short), so that request still gets
// its answer. The body stays absent.
BridgeRequest scan_request_head(std::string_view head);

// The whole request matrix of the bridge, apart from the sockets. `running` is the
// bridge's flag when the request was taken.
BridgeAnswer answer_bridge_request(BridgeRequest const&, bool running, std::string_view expected_authorization, ToolRunner const&);

} // namespace quillmark::mcp
