#pragma once

// The one way the host parses text from outside (pipes, sockets, files).
//
// The library builds values without recursion, but copying, comparing, writing
// and destroying a value recurse once per level, so a line of a hundred
// thousand brackets would end the process on a stack overflow long after the
// parse succeeded. These parsers refuse such nesting while reading, with the
// same exception type (or discarded value) an invalid text gives, so callers
// report it exactly as they report any other malformed text.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark::support {

// Far deeper than any message, setting or scene record the application
// exchanges; far shallower than what exhausts a thread's stack.
inline constexpr std::size_t max_json_depth = 256;

// Builds the value as the library's own parser does and stops at the first
// array or object that opens deeper than `max_json_depth`. Derive from it to
// watch the values go by (the SAX calls are resolved statically, so a
// derived class hides these members and calls them back).
template<typename JsonType>
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<JsonType> {
    using Base = nlohmann::detail::json_sax_dom_parser<JsonType>;

public:
    DepthLimitedBuilder(JsonType& result, bool allow_exceptions)
        : Base(result, allow_exceptions)
        , m_allow_exceptions(allow_exceptions)
    {
    }

    bool start_object(std::size_t size) { return enter() && Base::start_object(size); }
    bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
    bool end_object()
    {
        --m_depth;
        return Base::end_object();
    }
    bool end_array()
    {
        --m_depth;
        return Base::end_array();
    }

    // Containers open around the value being read.
    std::size_t depth() const { return m_depth; }
    bool too_deep() const { return m_too_deep; }

private:
    bool enter()
    {
        if (++m_depth <= max_json_depth)
            return true;
        m_too_deep = true;
        if (m_allow_exceptions)
            throw JsonType::parse_error::create(101, 0,
                "syntax error while parsing value - nesting deeper than " + std::to_string(max_json_depth) + " levels",
                nullptr);
        return false;
    }

    std::size_t m_depth = 0;
    bool m_too_deep = false;
    bool m_allow_exceptions;
};

// Like `JsonType::parse(text, nullptr, false)` or, with a builder made with
// exceptions allowed, `JsonType::parse(text)`.
template<typename JsonType, typename Builder>
bool parse_json_with(std::string_view text, Builder& builder)
{
    return JsonType::sax_parse(text, &builder) && !builder.is_errored() && !builder.too_deep();
}

// Throws `JsonType::parse_error` for invalid or too deeply nested text.
template<typename JsonType = nlohmann::json>
JsonType parse_json(std::string_view text)
{
    JsonType result;
    DepthLimitedBuilder<JsonType> builder(result, true);
    parse_json_with<JsonType>(text, builder);
    return result;
}

// A discarded value for invalid or too deeply nested text.
template<typename JsonType = nlohmann::json>
JsonType parse_json_or_discarded(std::string_view text)
{
    JsonType result;
    DepthLimitedBuilder<JsonType> builder(result, false);
    if (!parse_json_with<JsonType>(text, builder))
        return JsonType(JsonType::value_t::discarded);
    return result;
}

} // namespace quillmark::support
