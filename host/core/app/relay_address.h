#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmark::app {

// The public presentation relay is named by an origin only: no user, path, query or
// fragment, because the same text goes into the pages' content security policy.
// `https://` and `wss://` (kept as `https://`) for any host; `http://` and `ws://` (kept
// as `http://`) only for loopback, where nothing leaves the machine. Scheme and host are
// lower-cased and trailing slashes dropped; anything else gives nothing.
std::optional<std::string> canonical_relay_address(std::string_view text);

// The build's relay (QUILLMARK_RELAY_HOST) as an `https://` origin.
std::string default_relay_address();

// The address's HTTP and WebSocket origins, space-separated, for `connect-src`.
std::string relay_connect_sources(std::string const& canonical_address);

// The address the pages are allowed to reach: read from the settings file on first use,
// then whatever the settings commands last loaded or stored.
std::string current_relay_address();
void remember_relay_address(std::string canonical_address);

} // namespace quillmark::app
