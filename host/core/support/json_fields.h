#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quillmark::support {

// Members of JSON objects that come from outside (requests, stored files, tool
// arguments), read leniently: a value that is not an object, an absent member and a
// member of another type all read as "not there".

nlohmann::json const* field(nlohmann::json const& object, std::string_view key);
std::optional<std::string> string_field(nlohmann::json const& object, std::string_view key);
std::optional<bool> bool_field(nlohmann::json const& object, std::string_view key);

} // namespace quillmark::support
