/* The baseline for the start-up benchmark: a bare WebKitGTK window of the
 * same size loading an empty page whose only script sends one message to the
 * native side, as the application's page sends its first command. Prints
 * "first-message" when it arrives, then stays idle until killed. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_message(WebKitUserContentManager *manager, WebKitJavascriptResult *result,
                       gpointer data) {
    (void)manager;
    (void)result;
    (void)data;
    printf("first-message\n");
    fflush(stdout);
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    WebKitUserContentManager *manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_message), NULL);
    webkit_user_content_manager_register_script_message_handler(manager, "ipc");

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget *view = webkit_web_view_new_with_user_content_manager(manager);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<!doctype html><html><body><script>"
                              "window.webkit.messageHandlers.ipc.postMessage('ready');"
                              "</script></body></html>",
                              "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
