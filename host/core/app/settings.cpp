/*
 * Moves the application settings between settings.json and AppSettings. Loading reads the bytes,
 * parses them, builds the record member by member and then applies the paper and relay rules; the
 * first error ends it. Storing runs the other way: full normalisation, then the text, then the
 * file replacement. The two directions are not symmetric: ranges and most word choices are
 * enforced only on the way out, so a loaded record can still hold values that a store would
 * change.
 */
#include "settings.h"

#include "files/atomic_replace.h"
#include "support/json_parse.h"
#include "support/system_error.h"

#include <array>
#include <fstream>
#include <limits>
#include <sstream>

namespace quillmark::app {

namespace {

using nlohmann::json;

// Decides what a reader does with an absent key; a present key of the wrong type is an error
// either way.
enum class Presence { Required, Optional };

Result<std::string> read_string(json const& record, char const* key, Presence presence, std::string fallback)
{
    auto it = record.find(key);
    if (it == record.end()) {
        if (presence == Presence::Optional)
            return fallback;
        return Error::from(std::string("missing field `") + key + "`");
    }
    // JSON null counts as present, so a null `chromeTheme` is rejected here and does not get the
    // fallback.
    if (!it->is_string())
        return Error::from(std::string("invalid type for `") + key + "`: expected a string");
    return it->get<std::string>();
}

Result<bool> read_bool(json const& record, char const* key)
{
    auto it = record.find(key);
    if (it == record.end())
        return Error::from(std::string("missing field `") + key + "`");
    if (!it->is_boolean())
        return Error::from(std::string("invalid type for `") + key + "`: expected a boolean");
    return it->get<bool>();
}

Result<std::uint32_t> read_u32(json const& record, char const* key, Presence presence, std::uint32_t fallback)
{
    auto it = record.find(key);
    if (it == record.end()) {
        if (presence == Presence::Optional)
            return fallback;
        return Error::from(std::string("missing field `") + key + "`");
    }
    // A signed value of zero or more passes as well as an unsigned one; 5.0 is a float and fails.
    // `valid` must be tested first below, because get on a string would throw. 4294967295 is
    // accepted, and 4294967296 is refused before the cast could wrap it to 0.
    bool valid = it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0);
    if (!valid || it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        return Error::from(std::string("invalid value for `") + key + "`: expected an unsigned 32-bit integer");
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

bool is_language_code(std::string const& code)
{
    static constexpr std::array codes { "auto", "zh", "en", "ru", "ja", "fr", "de", "ko", "it", "es", "ar" };
    for (auto const* known : codes)
        if (code == known)
            return true;
    return false;
}

}

// The match is exact and case-sensitive: "kraft" stays, "Kraft" becomes "paper". Host also passes
// this function to the file commands.
std::string paper_name_rule(std::string const& name)
{
    static constexpr std::array kept { "grid", "white", "linen", "kraft", "slate", "blueprint", "watercolor", "engineering" };
    for (auto const* paper : kept)
        if (name == paper)
            return name;
    return "paper";
}

std::string relay_address_rule(std::string const& text)
{
    return canonical_relay_address(text).value_or(default_relay_address());
}

Result<AppSettings> settings_from_json(json const& record)
{
    if (!record.is_object())
        return Error::from("invalid settings: expected an object");
    // Required members ignore the fallback argument, so the empty and zero ones below never reach
    // the record. The optional ones repeat the defaults in AppSettings and must stay equal to
    // them, or a record lacking the key would differ from a fresh AppSettings.
    AppSettings settings;
    settings.launch_mode = TRY(read_string(record, "launchMode", Presence::Required, {}));
    settings.appearance = TRY(read_string(record, "appearance", Presence::Required, {}));
    settings.chrome_theme = TRY(read_string(record, "chromeTheme", Presence::Optional, "dark"));
    settings.language = TRY(read_string(record, "language", Presence::Optional, "auto"));
    settings.default_background = TRY(read_string(record, "defaultBackground", Presence::Required, {}));
    settings.show_rulers = TRY(read_bool(record, "showRulers"));
    settings.default_stroke_width = TRY(read_u32(record, "defaultStrokeWidth", Presence::Required, 0));
    settings.auto_save = TRY(read_bool(record, "autoSave"));
    settings.launcher_view = TRY(read_string(record, "launcherView", Presence::Required, {}));
    settings.max_open_tabs = TRY(read_u32(record, "maxOpenTabs", Presence::Optional, 20));
    settings.relay_address = TRY(read_string(record, "relayAddress", Presence::Optional, default_relay_address()));
    return settings;
}

nlohmann::ordered_json settings_to_json(AppSettings const& settings)
{
    // ordered_json keeps insertion order, so the order of these assignments is the order in the
    // file. Each key must match the one settings_from_json reads.
    nlohmann::ordered_json record;
    record["launchMode"] = settings.launch_mode;
    record["appearance"] = settings.appearance;
    record["chromeTheme"] = settings.chrome_theme;
    record["language"] = settings.language;
    record["defaultBackground"] = settings.default_background;
    record["showRulers"] = settings.show_rulers;
    record["defaultStrokeWidth"] = settings.default_stroke_width;
    record["autoSave"] = settings.auto_save;
    record["launcherView"] = settings.launcher_view;
    record["maxOpenTabs"] = settings.max_open_tabs;
    record["relayAddress"] = settings.relay_address;
    return record;
}

// An unrecognised word falls to the option that is not tested for, so an appearance of "blue"
// becomes "light". Numbers move to the nearest bound: a width of 0 becomes 1 and 200 tabs become
// 100.
AppSettings normalise(AppSettings settings)
{
    if (settings.launch_mode != "blank")
        settings.launch_mode = "launcher";
    if (settings.appearance != "dark")
        settings.appearance = "light";
    if (settings.chrome_theme != "light")
        settings.chrome_theme = "dark";
    if (!is_language_code(settings.language))
        settings.language = "auto";
    settings.default_background = paper_name_rule(settings.default_background);
    settings.default_stroke_width = std::clamp<std::uint32_t>(settings.default_stroke_width, 1, 80);
    if (settings.launcher_view != "list")
        settings.launcher_view = "cards";
    settings.max_open_tabs = std::clamp<std::uint32_t>(settings.max_open_tabs, 1, 100);
    settings.relay_address = relay_address_rule(settings.relay_address);
    return settings;
}

std::string serialise_settings(AppSettings const& settings)
{
    return settings_to_json(settings).dump(2);
}

Result<AppSettings> load_settings(std::filesystem::path const& data_folder)
{
    auto path = data_folder / settings_file_name;
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        // errno is copied at once, before another call can overwrite it. Only ENOENT yields
        // defaults; a file that exists but cannot be opened is reported, not mistaken for a first
        // run.
        int error = errno;
        if (error == ENOENT)
            return AppSettings {};
        return Error::from(support::system_error_text(error));
    }
    std::ostringstream text;
    text << stream.rdbuf();
    if (stream.bad())
        return Error::from(support::system_error_text());
    return parse_settings(text.str());
}

Result<AppSettings> parse_settings(std::string_view text)
{
    auto record = support::parse_json_or_discarded<json>(text);
    if (record.is_discarded())
        return Error::from("settings.json is not valid JSON");
    auto settings = TRY(settings_from_json(record));
    // Other words and ranges pass through unchanged: a file with maxOpenTabs 500 loads as 500 and
    // becomes 100 at the next store.
    settings.default_background = paper_name_rule(settings.default_background);
    // Unlike the other members this one is checked on load too: it reaches the pages'
    // content security policy.
    settings.relay_address = relay_address_rule(settings.relay_address);
    return settings;
}

Result<AppSettings> store_settings(std::filesystem::path const& data_folder, AppSettings const& requested)
{
    // Normalising before the write makes the returned value equal to the file's content; a failed
    // replacement returns the error instead.
    auto settings = normalise(requested);
    TRY(files::atomic_replace(data_folder / settings_file_name, serialise_settings(settings)));
    return settings;
}

} // namespace quillmark::app
