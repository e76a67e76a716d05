/*
 * Gives each page download a free path in the user's download folder and logs failures.
 * route_page_downloads hooks a network session once; the session then announces each download,
 * whose own signals choose the destination and report errors.
 */
#include "downloads.h"

#include "export/download_target.h"

#include <webkit/webkit.h>

#include <filesystem>
#include <iostream>

namespace quillmark::shell {

namespace {

std::filesystem::path download_folder()
{
    char const* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // GLib returns null when no download folder is configured, and the home folder is used then.
    return folder ? std::filesystem::path(folder) : std::filesystem::path(g_get_home_dir());
}

gboolean decide_destination(WebKitDownload* download, gchar const* suggested, gpointer)
{
    auto folder = download_folder();
    std::error_code ignored;
    // The error_code form does not throw, which matters inside a callback made from C code.
    std::filesystem::create_directories(folder, ignored);
    auto target = exporting::free_download_path(folder, suggested ? suggested : "");
    webkit_download_set_destination(download, target.c_str());
    // TRUE tells WebKit that the destination has been handled here.
    return TRUE;
}

void download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer)
{
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer) {
        std::cerr << "Download failed: " << (error ? error->message : "unknown error") << std::endl;
    }), nullptr);
}

} // namespace

void route_page_downloads(WebKitWebView* view)
{
    WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
    if (!session || g_object_get_data(G_OBJECT(session), "quillmark-downloads"))
        return;
    // The mark sits on the session itself, so views sharing a session do not connect the handlers
    // twice.
    g_object_set_data(G_OBJECT(session), "quillmark-downloads", GINT_TO_POINTER(1));
    g_signal_connect(session, "download-started", G_CALLBACK(download_started), nullptr);
}

} // namespace quillmark::shell
