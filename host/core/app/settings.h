#pragma once

#include "relay_address.h"
#include "support/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillmark::app {

struct AppSettings {
    std::string launch_mode { "launcher" };
    std::string appearance { "light" };
    std::string chrome_theme { "dark" };
    std::string language { "auto" };
    std::string default_background { "paper" };
    bool show_rulers { false };
    std::uint32_t default_stroke_width { 5 };
    bool auto_save { true };
    std::string launcher_view { "cards" };
    std::uint32_t max_open_tabs { 20 };
    // Where public presentations go; a school may run its own relay.
    std::string relay_address { default_relay_address() };

    bool operator==(AppSettings const&) const = default;
};

// A canonical relay origin stays (see canonical_relay_address); anything else becomes the build's.
std::string relay_address_rule(std::string const& text);

// Eight names stay; every other text, "paper" itself included, becomes "paper".
std::string paper_name_rule(std::string const& name);

// Reads a record by the file's rules: required members, defaults for the optional
// four, wrong JSON types rejected, unknown members ignored.
Result<AppSettings> settings_from_json(nlohmann::json const& record);
nlohmann::ordered_json settings_to_json(AppSettings const&);

AppSettings normalise(AppSettings);

// The stored text: two-space indentation, members in their fixed order, no trailing newline.
std::string serialise_settings(AppSettings const&);

// The file's text to its record, with the paper-name and relay rules applied as on load.
Result<AppSettings> parse_settings(std::string_view text);

// Missing file → defaults, nothing written. The paper-name and relay rules apply on load.
Result<AppSettings> load_settings(std::filesystem::path const& data_folder);
// Normalises and replaces settings.json atomically; returns what was stored.
Result<AppSettings> store_settings(std::filesystem::path const& data_folder, AppSettings const&);

inline constexpr char const* settings_file_name = "settings.json";

} // namespace quillmark::app
