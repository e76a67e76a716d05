#include "stdio_server.h"

#include "bridge_client.h"
#include "json_rpc.h"
#include "tool_envelope.h"

#include "support/utf8.h"

#include <string>

#include <csignal>

namespace quillmark::mcp {

using support::is_valid_utf8;

int run_stdio_server(std::istream& in, std::ostream& out)
{
    // A client that closed its end must not kill us mid-write; the write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    ToolCaller call_tool = [](nlohmann::json const& params) {
        // The bridge's result already is the envelope; only failures on the way get one.
        auto result = call_bridge_tool(params);
        return result.is_error() ? tool_error_envelope(result.error().message) : result.release_value();
    };

    std::string line;
    while (std::getline(in, line)) {
        if (!is_valid_utf8(line))
            return 1;
        auto response = answer_line(line, call_tool);
        if (!response)
            continue;
        // Write failures are ignored: the client may have gone, and input end stops us.
        out << *response << '\n';
        out.flush();
        out.clear();
    }
    return in.bad() ? 1 : 0;
}

} // namespace quillmark::mcp
