// The bridge file as the MCP server reads it: a record it accepts is written back by
// the desktop's own writer into text that reads as the same record.
#include "fuzz_support.h"

#include "mcp/bridge_info.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto read = quillmark::mcp::parse_bridge_info(quillmark::fuzz::input_text(data, size));
    if (read.is_error()) {
        FUZZ_CHECK(!read.error().message.empty());
        return 0;
    }
    auto again = quillmark::mcp::parse_bridge_info(quillmark::mcp::bridge_info_text(*read));
    FUZZ_CHECK(!again.is_error());
    FUZZ_CHECK(again->port == read->port && again->token == read->token && again->pid == read->pid);
    return 0;
}
