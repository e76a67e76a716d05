/*
 * Turns a tool's outcome into an MCP result object. A failure becomes one text item with isError
 * set; a success becomes the pretty-printed value, followed by an image item when the value
 * carries a base64 picture.
 */
#include "tool_envelope.h"

namespace quillmark::mcp {

Json tool_result_envelope(Result<Json> outcome)
{
    if (outcome.is_error())
        return tool_error_envelope(outcome.error().message);
    return tool_success_envelope(outcome.release_value());
}

Json tool_success_envelope(Json value)
{
    Json image_item;
    if (value.is_object() && value.contains("image_base64")) {
        // The picture leaves the object before the dump, so its base64 never appears in the text
        // item; a picture that is not a string is dropped.
        Json data = std::move(value["image_base64"]);
        Json mime = value.contains("image_mime") ? std::move(value["image_mime"]) : Json();
        value.erase("image_base64");
        value.erase("image_mime");
        if (data.is_string()) {
            image_item = {
                { "type", "image" },
                { "data", std::move(data) },
                { "mimeType", mime.is_string() ? std::move(mime) : Json("image/jpeg") },
            };
        }
    }
    Json content = Json::array();
    // With the replace handler, invalid UTF-8 becomes U+FFFD instead of making dump throw.
    content.push_back({ { "type", "text" }, { "text", value.dump(2, ' ', false, Json::error_handler_t::replace) } });
    if (!image_item.is_null())
        content.push_back(std::move(image_item));
    return { { "content", std::move(content) }, { "isError", false } };
}

Json tool_error_envelope(std::string const& message)
{
    return {
        { "content", Json::array({ { { "type", "text" }, { "text", message } } }) },
        { "isError", true },
    };
}

} // namespace quillmark::mcp
