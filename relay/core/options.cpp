/*
 * Turns command-line words into an `Options` value and holds the matching help text. Parsing
 * starts from the defaults and walks the words once: bare flags are handled in the loop, while
 * options that take a value go through a table of setters, which convert, check the range and
 * store. The first bad word or value ends parsing with an error, so a caller gets either a
 * complete result or none. Help and version requests are only recorded, for the caller to act on.
 */
#include "options.h"

#include <charconv>
#include <functional>
#include <map>

namespace quillmark::relay {

namespace {

// Both bounds are inclusive. The end pointer must reach the end of the text, so "80x" fails
// although 80 was read, and empty text fails because it has no digits. Values too large for
// `Number` are reported through `error`, not wrapped.
template<typename Number>
Result<Number> number(std::string const& name, std::string const& text, Number low, Number high)
{
    Number value {};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return Error::from("invalid value for " + name + ": " + text);
    return value;
}

}

// The defaults here are typed by hand, not read from `Options`, so change both together: 8388608
// is its 8 * 1024 * 1024 and 86400 its 24 * 3600.
std::string help_text()
{
    return "Usage: quillmark-relay [options]\n"
           "\n"
           "Relays end-to-end encrypted public presentations: presenters create rooms,\n"
           "viewers join with the room code and receive ciphertext only.\n"
           "\n"
           "  --bind ADDRESS          address to listen on (default 127.0.0.1)\n"
           "  --port PORT             port to listen on, 0 for any free one (default 8790)\n"
           "  --web-root DIR          folder with the built viewer page, served at /live/\n"
           "  --max-viewers N         viewers per room at most (default 200)\n"
           "  --max-rooms N           open rooms at most (default 1000)\n"
           "  --join-burst N          join attempts one address may make at once (default 40)\n"
           "  --join-rate N           further join attempts per second and address (default 10)\n"
           "  --create-burst N        rooms one address may create at once (default 10)\n"
           "  --create-rate N         further rooms per second and address (default 0.5)\n"
           "  --queue-bytes N         bytes queued for one viewer before it is dropped (default 8388608)\n"
           "  --room-idle SECONDS     forget rooms whose presenter never connects (default 120)\n"
           "  --room-lifetime SECONDS longest life of any room (default 86400)\n"
           "  --trust-forwarded       take the client address from X-Forwarded-For (behind a proxy)\n"
           "  --no-gzip               tell presenters to send frames uncompressed\n"
           "  --redis HOST:PORT       share rooms with other instances through this Redis\n"
           "                          (pub/sub and one hash); without it the relay runs alone\n"
           "  --help                  print this text\n"
           "  --version               print the version\n"
           "\n"
           "Logs are JSON lines on standard error. Put a TLS-terminating proxy in front\n"
           "for anything but loopback; see the README.\n";
}

Result<ParsedOptions> parse_options(std::vector<std::string> const& arguments)
{
    ParsedOptions parsed;
    auto& options = parsed.options;
    using Setter = std::function<Result<void>(std::string const&)>;
    // The setter outlives this call, so it copies `name` but keeps a reference to the target,
    // which is a field of `parsed` and lives until parsing ends. Accepted values run from one
    // second to 365 days.
    auto seconds = [](std::chrono::seconds& target, std::string name) -> Setter {
        return [&target, name](std::string const& text) -> Result<void> {
            target = std::chrono::seconds(TRY(number<long>(name, text, 1, 365L * 24 * 3600)));
            return {};
        };
    };
    // Zero is refused, so it cannot be used to mean "no limit"; each option brings its own upper
    // bound.
    auto count = [](std::size_t& target, std::string name, std::size_t high) -> Setter {
        return [&target, name, high](std::string const& text) -> Result<void> {
            target = TRY(number<std::size_t>(name, text, 1, high));
            return {};
        };
    };
    // Fractions are allowed, as a rate of 0.5 means one every two seconds. Zero is below the
    // minimum, so refilling cannot be switched off here.
    auto rate = [](double& target, std::string name) -> Setter {
        return [&target, name](std::string const& text) -> Result<void> {
            target = TRY(number<double>(name, text, 0.001, 1e6));
            return {};
        };
    };
    std::map<std::string, Setter> const setters {
        { "--bind", [&](std::string const& text) -> Result<void> { options.bind_address = text; return {}; } },
        { "--port", [&](std::string const& text) -> Result<void> {
             // Zero passes because it asks for any free port; 70000 does not fit the 16-bit type
             // and already fails in the conversion.
             options.port = TRY(number<std::uint16_t>("--port", text, 0, 65535));
             return {};
         } },
        { "--redis", [&](std::string const& text) -> Result<void> {
             // Splitting at the last colon leaves earlier ones in the host: "::1:6379" gives "::1"
             // and 6379. An empty host is refused because in `Options` it means running alone.
             auto colon = text.rfind(':');
             if (colon == std::string::npos || colon == 0)
                 return Error::from("--redis wants HOST:PORT, got " + text);
             options.redis_host = text.substr(0, colon);
             options.redis_port = TRY(number<std::uint16_t>("--redis", text.substr(colon + 1), 1, 65535));
             return {};
         } },
        { "--web-root", [&](std::string const& text) -> Result<void> { options.web_root = text; return {}; } },
        { "--max-viewers", count(options.max_viewers, "--max-viewers", 100000) },
        { "--max-rooms", count(options.max_rooms, "--max-rooms", 1000000) },
        { "--queue-bytes", count(options.queue_bytes, "--queue-bytes", std::size_t(1) << 34) },
        { "--join-burst", rate(options.join_burst, "--join-burst") },
        { "--join-rate", rate(options.join_rate, "--join-rate") },
        { "--create-burst", rate(options.create_burst, "--create-burst") },
        { "--create-rate", rate(options.create_rate, "--create-rate") },
        { "--room-idle", seconds(options.room_idle, "--room-idle") },
        { "--room-lifetime", seconds(options.room_lifetime, "--room-lifetime") },
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        auto argument = arguments[i];
        std::string value;
        bool has_value = false;
        // Splits "--port=80" into "--port" and "80". Only the first equals sign counts, so a value
        // may contain more. `has_value` keeps "--web-root=" an explicit empty value instead of
        // taking the next word.
        if (auto equals = argument.find('='); argument.starts_with("--") && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
            has_value = true;
        }
        if (argument == "--help" || argument == "-h") {
            // Parsing goes on after this, so a later unknown option still turns the whole result
            // into an error.
            parsed.show_help = true;
            continue;
        }
        if (argument == "--version") {
            parsed.show_version = true;
            continue;
        }
        if (argument == "--no-gzip") {
            options.gzip = false;
            continue;
        }
        if (argument == "--trust-forwarded") {
            options.trust_forwarded = true;
            continue;
        }
        auto setter = setters.find(argument);
        if (setter == setters.end())
            return Error::from("unknown option: " + argument);
        if (!has_value) {
            if (i + 1 >= arguments.size())
                return Error::from("missing value for " + argument);
            // Advancing `i` here consumes the value, so the loop does not read it again as an
            // option.
            value = arguments[++i];
        }
        // A repeated option simply overwrites the field, so the last one wins.
        TRY(setter->second(value));
    }
    return parsed;
}

} // namespace quillmark::relay
