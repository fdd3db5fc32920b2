/*
 * Asks the session bus's org.freedesktop.FileManager1 service to show a path without waiting for
 * it. show_in_file_manager gets the bus, turns the path into a file URI and calls ShowItems
 * asynchronously, then shown answers the responder from the reply. The responder is moved to the
 * heap for the call, and shown deletes it after answering.
 */
#include "platform/gtk/file_manager.hpp"

#include <gio/gio.h>

namespace tolvenar::platform::gtk {

namespace {

void shown(GObject* source, GAsyncResult* result, gpointer data) {
    auto* respond = static_cast<vault::Responder*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        (*respond)({true, nullptr});
    } else {
        (*respond)({false, error != nullptr ? error->message : "the file manager did not answer"});
        g_clear_error(&error);
    }
    delete respond;
}

}  // namespace

void show_in_file_manager(const std::string& path, vault::Responder respond) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        respond({false, error != nullptr ? error->message : "no session bus"});
        g_clear_error(&error);
        return;
    }
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);
    const gchar* uris[] = {uri, nullptr};
    // ShowItems takes a list of URIs and a startup id, left empty here.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, shown, new vault::Responder(std::move(respond)));
    g_free(uri);
    g_object_unref(bus);
}

}  // namespace tolvenar::platform::gtk
