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

// Empties the clipboard if `text`, what it holds, is the secret; wipes our
// copy of the text either way. Text put there by gtk_clipboard_set_text is
// not handed to a clipboard manager at exit.
void take_off_if_secret(GtkClipboard* clipboard, const gchar* text, const std::string& digest) {
    if (text == nullptr) {
        return;  // no text there: nothing of the secret either
    }
    const std::size_t length = std::strlen(text);
    gchar* held = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                              reinterpret_cast<const guchar*>(text), length);
    const bool still_the_secret = held != nullptr && digest == held;
    g_free(held);
    crypto::wipe(const_cast<gchar*>(text), length);
    if (still_the_secret) {
        gtk_clipboard_set_text(clipboard, "", 0);
    }
}

void on_clipboard_text(GtkClipboard* clipboard, const gchar* text, gpointer data) {
    const std::unique_ptr<std::string> digest(static_cast<std::string*>(data));
    // The toolkit frees the text after this call.
    take_off_if_secret(clipboard, text, *digest);
}

}  // namespace

void SecretClipboard::copied(const std::string& digest) {
    if (is_digest(digest)) {
        digest_ = digest;
    }
}

void SecretClipboard::forget(const std::string& digest) {
    if (!is_digest(digest)) {
        return;
    }
    if (digest == digest_) {
        digest_.clear();
    }
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_request_text(clipboard, on_clipboard_text, new std::string(digest));
}

void SecretClipboard::forget_before_exit() {
    const std::string digest = std::move(digest_);
    digest_.clear();
    // Only what this process owns is handed on at exit; asking another
    // owner could wait on a program that does not answer.
    if (digest.empty() || gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD) == nullptr) {
        return;
    }
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    take_off_if_secret(clipboard, text, digest);
    g_free(text);
}

}  // namespace tolvenar::platform::gtk
