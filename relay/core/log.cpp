/*
 * Turns each log call into one line of JSON and hands it to the sink, which alone decides where it
 * goes. The public calls differ only in level and meet in `write`, where the UTC time is stamped.
 */
#include "log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace quillmark::relay {

Log::Log(Sink sink)
    : m_sink(std::move(sink))
{
}

Log Log::standard_error()
{
    return Log([](std::string const& line) {
        std::fputs(line.c_str(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    });
}

void Log::info(std::string_view event, nlohmann::json fields) const
{
    write("info", event, std::move(fields));
}

void Log::warn(std::string_view event, nlohmann::json fields) const
{
    write("warn", event, std::move(fields));
}

void Log::write(std::string_view level, std::string_view event, nlohmann::json fields) const
{
    auto now = std::chrono::system_clock::now();
    auto seconds = std::chrono::system_clock::to_time_t(now);
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
        utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds));
    nlohmann::json line = {
        { "time", stamp },
        { "level", level },
        { "event", event },
    };
    // Merged last, so a field named `time`, `level` or `event` replaces the built-in one; anything
    // but an object is dropped.
    if (fields.is_object())
        line.update(fields);
    // The replace handler swaps invalid UTF-8 for U+FFFD, where the default would throw.
    m_sink(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace quillmark::relay
