#pragma once

#include <istream>
#include <ostream>

namespace quillmark::mcp {

// The `--mcp` run mode: line-delimited JSON-RPC on the streams until the input ends.
// Returns the process exit status.
int run_stdio_server(std::istream& in, std::ostream& out);

} // namespace quillmark::mcp
