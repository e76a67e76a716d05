/*
 * Formats, parses and writes the small record through which the desktop tells clients its port and
 * token. The file is truncated and then filled in place, so a reader may meet it empty or half
 * written; parse_bridge_info turns malformed JSON into an error value, never an exception.
 */
#include "bridge_info.h"

#include "support/json_parse.h"
#include "support/system_error.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmark::mcp {

std::string bridge_info_text(BridgeInfo const& info)
{
    nlohmann::ordered_json record;
    record["port"] = info.port;
    record["token"] = info.token;
    record["pid"] = info.pid;
    return record.dump(2);
}

Result<BridgeInfo> parse_bridge_info(std::string_view text)
{
    try {
        auto record = support::parse_json(text);
        if (!record.is_object())
            return Error::from("expected an object");
        BridgeInfo info;
        auto const& port = record.at("port");
        // The range is checked on the wide type because get() narrows without checking: 65536
        // would turn into port 0. Negative numbers and fractions fail the unsigned test.
        if (!port.is_number_unsigned() || port.get<std::uint64_t>() > 0xFFFF)
            return Error::from("port is not an unsigned 16-bit number");
        info.port = port.get<std::uint16_t>();
        // A missing token, or one that is not a string, throws here and is caught below.
        info.token = record.at("token").get<std::string>();
        // The pid is optional: when absent or of another type it stays 0 and the record is still
        // accepted.
        if (auto pid = record.find("pid"); pid != record.end() && pid->is_number_unsigned())
            info.pid = pid->get<std::uint32_t>();
        return info;
    } catch (nlohmann::json::exception const& error) {
        return Error::from(error.what());
    }
}

Result<void> write_bridge_file(std::filesystem::path const& path, BridgeInfo const& info)
{
    auto text = bridge_info_text(info);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error::from(support::system_error_text());
    // An older file may have been created with wider permissions.
    ::fchmod(fd, 0600);
    std::size_t written = 0;
    // write() may take fewer bytes than offered, so each round continues from `written`. An
    // interrupted call wrote nothing and is simply repeated.
    while (written < text.size()) {
        auto count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // The text is fetched before close(), which may overwrite errno.
            auto message = support::system_error_text();
            ::close(fd);
            return Error::from(std::move(message));
        }
        written += static_cast<std::size_t>(count);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0)
        return Error::from(support::system_error_text());
    return {};
}

} // namespace quillmark::mcp
