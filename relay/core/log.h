#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace quillmark::relay {

// Structured log: one JSON object per line with time, level and event. Callers pass
// identifiers and counts only, never what the peers send.
class Log {
public:
    using Sink = std::function<void(std::string const& line)>;

    explicit Log(Sink sink);
    // Lines on standard error, flushed one by one.
    static Log standard_error();

    void info(std::string_view event, nlohmann::json fields = nlohmann::json::object()) const;
    void warn(std::string_view event, nlohmann::json fields = nlohmann::json::object()) const;

private:
    void write(std::string_view level, std::string_view event, nlohmann::json fields) const;

    Sink m_sink;
};

} // namespace quillmark::relay
