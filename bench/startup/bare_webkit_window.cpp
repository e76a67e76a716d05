// A GTK window with one web view showing an empty page; prints the milliseconds from
// process start to the end of the page load, then idles until killed.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdio>

// Initialised before main runs, so GTK's own startup counts in both printed times. A steady clock
// keeps them unaffected by changes to the system time.
static auto const started = std::chrono::steady_clock::now();

static void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    // The signal also fires when a load starts and commits; those calls are dropped.
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("loaded %.1f\n", elapsed);
    // Stdout is block-buffered when piped and the process idles until killed, so an unflushed line
    // could be lost.
    std::fflush(stdout);
}

static void activate(GtkApplication* application, gpointer)
{
    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_default_size(GTK_WINDOW(window), 1250, 800);
    GtkWidget* view = webkit_web_view_new();
    // Connected before the load is requested, so no load event is missed.
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
    gtk_window_set_child(GTK_WINDOW(window), view);
    auto requested = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("page requested after %.0f ms\n", requested);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>", "about:blank");
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv)
{
    // Non-unique makes each run activate in its own process instead of handing over to an instance
    // already running.
    GtkApplication* application = gtk_application_new("app.quillmark.bench.bare", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}
