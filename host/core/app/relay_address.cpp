/*
 * Reduces relay text to one canonical origin and keeps the origin in force for the whole process.
 * Text passes through scheme, host and port checks before it is rebuilt from the accepted parts,
 * and the connect sources are derived from that result. The current address sits behind a mutex:
 * the first reader fills it from the settings file or the build default, and later calls to
 * remember_relay_address replace it.
 */
#include "relay_address.h"

#include "settings.h"

#include "support/app_data.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace quillmark::app {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative char values.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool valid_port(std::string_view port)
{
    // The five-digit cap keeps std::stoi from overflowing, and the digit test keeps it from
    // throwing.
    if (port.empty() || port.size() > 5 || !std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); }))
        return false;
    int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

bool valid_host_name(std::string_view host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-' || host.back() == '-')
        return false;
    return std::ranges::all_of(host, [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; });
}

bool is_loopback(std::string_view host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    if (!host.starts_with("127."))
        return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return dots == 3;
}

struct Remembered {
    std::mutex mutex;
    std::optional<std::string> address;
};

Remembered& remembered()
{
    static Remembered instance;
    return instance;
}

}

std::optional<std::string> canonical_relay_address(std::string_view text)
{
    auto separator = text.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::string scheme = lower(text.substr(0, separator));
    std::string_view rest = text.substr(separator + 3);
    while (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    if (rest.empty() || rest.find_first_of("/?#@\\ ") != std::string_view::npos)
        return std::nullopt;

    std::string_view host = rest;
    std::optional<std::string_view> port;
    // Brackets are handled before the search for a colon, which would otherwise split the host at
    // the colons inside "[::1]".
    if (rest.front() == '[') {
        auto close = rest.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = rest.substr(0, close + 1);
        if (host != "[::1]")
            return std::nullopt; // an IPv6 relay other than loopback would need its own validation
        auto after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            port = after.substr(1);
        }
    } else if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        // "host:" gives a port that is present but empty, and "host:1:2" gives "1:2"; valid_port
        // refuses both.
        port = rest.substr(colon + 1);
    }
    std::string canonical_host = lower(host);
    if (canonical_host != "[::1]" && !valid_host_name(canonical_host))
        return std::nullopt;
    if (port && !valid_port(*port))
        return std::nullopt;

    bool secure = scheme == "https" || scheme == "wss";
    bool plain = scheme == "http" || scheme == "ws";
    if (!secure && !(plain && is_loopback(canonical_host)))
        return std::nullopt;
    std::string address = (secure ? "https://" : "http://") + canonical_host;
    if (port)
        address += ":" + std::string(*port);
    return address;
}

std::string relay_connect_sources(std::string const& canonical_address)
{
    auto separator = canonical_address.find("://");
    std::string scheme = canonical_address.substr(0, separator);
    std::string authority = canonical_address.substr(separator + 3);
    return canonical_address + " " + (scheme == "https" ? "wss://" : "ws://") + authority;
}

std::string current_relay_address()
{
    auto& state = remembered();
    {
        // The lock is released before the file is read, so other callers are not held up by disk
        // access.
        std::lock_guard lock(state.mutex);
        if (state.address)
            return *state.address;
    }
    // An unreadable file leaves the build's relay, as the editor's own defaults would.
    std::string address = default_relay_address();
    if (auto folder = support::application_data_folder(); !folder.is_error())
        if (auto settings = load_settings(folder.value()); !settings.is_error())
            address = settings->relay_address;
    std::lock_guard lock(state.mutex);
    // Checked again because another thread may have set an address during the read; that one wins
    // over the value read here.
    if (!state.address)
        state.address = address;
    return *state.address;
}

void remember_relay_address(std::string canonical_address)
{
    auto& state = remembered();
    std::lock_guard lock(state.mutex);
    state.address = std::move(canonical_address);
}

} // namespace quillmark::app
