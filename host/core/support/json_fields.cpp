/*
 * Reads typed members from loosely shaped JSON; the typed readers build on field() and add a type
 * check.
 */
#include "json_fields.h"

namespace quillmark::support {

// The pointer refers into `object`, so it lasts only while that member does. A member holding JSON
// null is returned, not nullptr.
nlohmann::json const* field(nlohmann::json const& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> string_field(nlohmann::json const& object, std::string_view key)
{
    auto const* value = field(object, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> bool_field(nlohmann::json const& object, std::string_view key)
{
    auto const* value = field(object, key);
    if (value == nullptr || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

} // namespace quillmark::support
