#include "page_scheme.h"

#include "app/config.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <array>
#include <utility>

namespace quillmark::shell {

namespace {

constexpr char resource_prefix[] = "/app/quillmark/pages/";

char const* content_type_for(std::string const& path)
{
    static constexpr std::array<std::pair<char const*, char const*>, 14> types { {
        { ".html", "text/html; charset=utf-8" },
        { ".js", "text/javascript; charset=utf-8" },
        { ".mjs", "text/javascript; charset=utf-8" },
        { ".css", "text/css; charset=utf-8" },
        { ".json", "application/json" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".webp", "image/webp" },
        { ".ico", "image/x-icon" },
        { ".woff2", "font/woff2" },
        { ".wasm", "application/wasm" },
        { ".quillmark", "application/json" },
        { ".txt", "text/plain; charset=utf-8" },
    } };
    for (auto const& [extension, type] : types) {
        std::string_view ext(extension);
        if (path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0)
            return type;
    }
    return "application/octet-stream";
}

GBytes* lookup(std::string const& path)
{
    if (path.find("..") != std::string::npos)
        return nullptr;
    std::string resource = resource_prefix + path;
    return g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

void serve(WebKitURISchemeRequest* request, gpointer)
{
    std::string path = webkit_uri_scheme_request_get_path(request);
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
    webkit_uri_scheme_response_set_content_type(response, content_type_for(path));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", app::content_security_policy().c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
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

std::optional<PageAsset> find_page_asset(std::string const& path)
{
    GBytes* bytes = lookup(path);
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    auto const* data = static_cast<char const*>(g_bytes_get_data(bytes, &size));
    PageAsset asset { std::string(data, size), content_type_for(path) };
    g_bytes_unref(bytes);
    return asset;
}

} // namespace quillmark::shell
