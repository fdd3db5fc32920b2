#include "platform/gtk/secret_clipboard.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include <gtk/gtk.h>

#include "crypto/secret_buffer.hpp"

namespace tolvenar::platform::gtk {

namespace {

constexpr std::size_t DIGEST_DIGITS = 64;

bool is_digest(const std::string& text) {
    return text.size() == DIGEST_DIGITS && std::all_of(text.begin(), text.end(), [](char digit) {
               return (digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f');
           });
}

void on_clipboard_text(GtkClipboard* clipboard, const gchar* text, gpointer data) {
    const std::unique_ptr<std::string> digest(static_cast<std::string*>(data));
    if (text == nullptr) {
        return;  // no text there: nothing of the secret either
    }
    const std::size_t length = std::strlen(text);
    gchar* held = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                              reinterpret_cast<const guchar*>(text), length);
    const bool still_the_secret = held != nullptr && *digest == held;
    g_free(held);
    // Our copy of what the clipboard holds; the toolkit frees it after this call.
    crypto::wipe(const_cast<gchar*>(text), length);
    if (still_the_secret) {
        gtk_clipboard_set_text(clipboard, "", 0);
    }
}

}  // namespace

void forget_clipboard_text(const std::string& digest) {
    if (!is_digest(digest)) {
        return;
    }
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_request_text(clipboard, on_clipboard_text, new std::string(digest));
}

}  // namespace tolvenar::platform::gtk
