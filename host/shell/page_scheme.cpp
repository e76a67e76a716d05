#include "page_scheme.h"

#include "app/config.h"
#include "support/content_type.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

namespace quillmark::shell {

namespace {

constexpr char resource_prefix[] = "/app/quillmark/pages/";

GBytes* lookup(std::string const& path)
{
    // Any path holding ".." is refused, even inside a name such as "a..b.js".
    if (path.find("..") != std::string::npos)
        return nullptr;
    std::string resource = resource_prefix + path;
    return g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

void serve(WebKitURISchemeRequest* request, gpointer)
{
    std::string path = webkit_uri_scheme_request_get_path(request);
    // The prefix already ends in a slash: "/assets/x.js" becomes "assets/x.js", and "/" becomes
    // empty and then index.html.
    while (!path.empty() && path.front() == '/')
        path.erase(path.begin());
    if (path.empty())
        path = "index.html";

    GBytes* bytes = lookup(path);
    if (!bytes) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    gsize size = g_bytes_get_size(bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, support::content_type_for(path));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", app::content_security_policy().c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    // The response takes over the headers, so unlike the three objects below they are not released
    // here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}

void register_page_scheme(WebKitWebContext* context)
{
    webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

// Takes the path as given: no slash stripping and no index.html default, unlike serve.
std::optional<PageAsset> find_page_asset(std::string const& path)
{
    GBytes* bytes = lookup(path);
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    auto const* data = static_cast<char const*>(g_bytes_get_data(bytes, &size));
    // The bytes are copied because data points into the GBytes released next.
    PageAsset asset { std::string(data, size), support::content_type_for(path) };
    g_bytes_unref(bytes);
    return asset;
}

} // namespace quillmark::shell
