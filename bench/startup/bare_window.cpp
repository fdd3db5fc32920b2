/* The baseline window of the benchmarks: a bare WebKitGTK window of the
 * application's size, drawing and caching as the application's does (no
 * compositing, the document viewer's caches).
 *
 * Without arguments (bench/startup): it loads an empty page whose only script
 * sends one message to the native side, as the application's page sends its
 * first command, prints "first-message" when it arrives, then stays idle until
 * killed.
 *
 * With `--anchor SCRIPT [VAULT]` (bench/notes, and the bare editor of
 * bench/startup): it loads a page running SCRIPT and answers the page's
 * message {cmd: "load", password} with the space content of VAULT, opened
 * with the vault's own key derivation and AES-GCM open and handed back as one
 * string, as the application answers load_vault; a message that is a string
 * alone is taken in as the bytes of its text and answered with their count,
 * the bare way of a page's text to the native side. It prints "first-message"
 * when the page says it is ready. Each line on standard input is the body of
 * an async script function run in the page; its value comes back on standard
 * output as "result JSON" or "error TEXT"; the window closes at the end of
 * standard input. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "vault/containers.hpp"
#include "vault/file_io.hpp"

namespace {

std::string vault_path;
WebKitWebView* view = nullptr;

void say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string property_text(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (jsc_value_is_string(value)) {
        char* bytes = jsc_value_to_string(value);
        text = bytes;
        g_free(bytes);
    }
    g_object_unref(value);
    return text;
}

void on_first_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
    say("first-message");
}

gboolean on_anchor_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer) {
    if (jsc_value_is_string(message)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(message);
        const gsize size = g_bytes_get_size(bytes);
        g_bytes_unref(bytes);
        JSCValue* count =
            jsc_value_new_number(jsc_value_get_context(message), static_cast<double>(size));
        webkit_script_message_reply_return_value(reply, count);
        g_object_unref(count);
        return TRUE;
    }
    const std::string command = property_text(message, "cmd");
    JSCContext* context = jsc_value_get_context(message);
    if (command == "ready") {
        say("first-message");
        webkit_script_message_reply_return_value(reply, jsc_value_new_null(context));
        return TRUE;
    }
    auto file = tolvenar::vault::read_whole_file(vault_path);
    if (!file.ok()) {
        webkit_script_message_reply_return_error_message(reply, file.error().c_str());
        return TRUE;
    }
    auto content = tolvenar::vault::parse_and_decrypt_bytes(file.value().bytes,
                                                            property_text(message, "password"));
    if (!content.ok()) {
        webkit_script_message_reply_return_error_message(reply, content.error().c_str());
        return TRUE;
    }
    GBytes* bytes = g_bytes_new(content.value().data(), content.value().size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (value == nullptr) {
        say(std::string("error ") + error->message);
        g_error_free(error);
        return;
    }
    char* json = jsc_value_is_undefined(value) ? g_strdup("null") : jsc_value_to_json(value, 0);
    say(std::string("result ") + (json != nullptr ? json : "null"));
    g_free(json);
    g_object_unref(value);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF) {
        gtk_main_quit();
        return FALSE;
    }
    if (status == G_IO_STATUS_NORMAL && line != nullptr) {
        webkit_web_view_call_async_javascript_function(view, line, -1, nullptr, nullptr, nullptr,
                                                       nullptr, on_script_done, nullptr);
    }
    g_free(line);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const bool anchor = (argc == 3 || argc == 4) && std::string(argv[1]) == "--anchor";
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    if (anchor) {
        vault_path = argc == 4 ? argv[3] : "";
        g_signal_connect(manager, "script-message-with-reply-received::ipc",
                         G_CALLBACK(on_anchor_message), nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ipc",
                                                                               nullptr);
    } else {
        g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_first_message),
                         nullptr);
        webkit_user_content_manager_register_script_message_handler(manager, "ipc");
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_title(GTK_WINDOW(window), anchor ? "anchor" : "bare");
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
    // Drawn the way the application's web view draws, without compositing,
    // which also spares the web process its GL set-up at start, and with
    // the same small caches.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_context_set_cache_model(webkit_web_view_get_context(view),
                                       WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    if (anchor) {
        gchar* script = nullptr;
        if (!g_file_get_contents(argv[2], &script, nullptr, nullptr)) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        // A user script, so that nothing in the bundle can end the page's markup.
        WebKitUserScript* user_script =
            webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, user_script);
        webkit_user_script_unref(user_script);
        g_free(script);
        // The editor sits where the application's does in a window of this
        // size, so lines wrap alike: a 256 px column standing for the note
        // list, then a scrolling pane whose padded column leaves the content
        // 416 px wide, in the application's font, size, line heights and
        // paragraph spacing (as measured in its window at 800 x 600).
        webkit_web_view_load_html(
            view,
            "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
            "body{margin:0;font-size:16px;-webkit-font-smoothing:antialiased;"
            "font-family:ui-sans-serif,system-ui,-apple-system,BlinkMacSystemFont,\"Segoe UI\","
            "Roboto,\"Helvetica Neue\",Arial,sans-serif}"
            "#frame{display:flex;height:100vh;overflow:hidden}"
            "#list{width:256px;flex-shrink:0}"
            "#pane{flex:1;overflow-y:auto}"
            "#column{padding:96px 64px}"
            ".tiptap{color:#334155;font-size:16px;line-height:1.75}"
            ".tiptap p{min-height:1.625em;margin:0 0 .5em;line-height:1.625}"
            "</style></head><body><div id=\"frame\"><div id=\"list\"></div>"
            "<div id=\"pane\"><div id=\"column\"><div id=\"editor\"></div></div></div></div>"
            "</body></html>",
            "about:blank");
        GIOChannel* input = g_io_channel_unix_new(0);
        g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
    } else {
        webkit_web_view_load_html(view,
                                  "<!doctype html><html><body><script>"
                                  "window.webkit.messageHandlers.ipc.postMessage('ready');"
                                  "</script></body></html>",
                                  "about:blank");
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
