#include "platform/gtk/dialog_service.hpp"

#include <gtk/gtk.h>

#include "platform/arguments.hpp"
#include "platform/gtk/desktop_platform.hpp"
#include "platform/gtk/web_window.hpp"

namespace tolvenar::platform::gtk {

namespace {

struct PendingDialog {
    vault::Responder respond;
    std::string command;
    bool multiple = false;
};

GtkMessageType message_type(const std::optional<std::string>& kind) {
    if (kind == "warning") {
        return GTK_MESSAGE_WARNING;
    }
    if (kind == "error") {
        return GTK_MESSAGE_ERROR;
    }
    return GTK_MESSAGE_INFO;
}

// The three answers of a message with Yes, No and Cancel buttons.
constexpr gint RESPONSE_YES = 1;
constexpr gint RESPONSE_NO = 2;

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    if (pending->command == "message-buttons") {
        // Escape and the window's own close count as Cancel.
        pending->respond({true, response == RESPONSE_YES  ? "Yes"
                                : response == RESPONSE_NO ? "No"
                                                          : "Cancel"});
    } else if (pending->command == "message") {
        pending->respond({true, nullptr});
    } else {
        pending->respond({true, response == GTK_RESPONSE_ACCEPT});
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void free_pending(gpointer data, GClosure*) {
    delete static_cast<PendingDialog*>(data);
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    nlohmann::json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (pending->multiple) {
            answer = nlohmann::json::array();
            GSList* names = gtk_file_chooser_get_filenames(chooser);
            for (GSList* name = names; name != nullptr; name = name->next) {
                answer.push_back(static_cast<const char*>(name->data));
            }
            g_slist_free_full(names, g_free);
        } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            answer = name;
            g_free(name);
        }
    }
    pending->respond({true, answer});
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
}

// A text member of an options object, or nothing.
std::optional<std::string> text_member(const nlohmann::json& options, const char* key) {
    if (!options.is_object()) {
        return std::nullopt;
    }
    const auto member = options.find(key);
    if (member == options.end() || !member->is_string()) {
        return std::nullopt;
    }
    return member->get<std::string>();
}

bool flag_member(const nlohmann::json& options, const char* key) {
    if (!options.is_object()) {
        return false;
    }
    const auto member = options.find(key);
    return member != options.end() && member->is_boolean() && member->get<bool>();
}

void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
    if (!options.is_object() || !options.contains("filters") || !options["filters"].is_array()) {
        return;
    }
    for (const auto& entry : options["filters"]) {
        if (!entry.is_object()) {
            continue;
        }
        GtkFileFilter* filter = gtk_file_filter_new();
        if (auto name = text_member(entry, "name")) {
            gtk_file_filter_set_name(filter, name->c_str());
        }
        if (entry.contains("extensions") && entry["extensions"].is_array()) {
            for (const auto& extension : entry["extensions"]) {
                if (extension.is_string()) {
                    const std::string text = extension.get<std::string>();
                    gtk_file_filter_add_pattern(filter, text == "*" ? "*" : ("*." + text).c_str());
                }
            }
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

void set_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    gchar* folder = g_path_get_dirname(path.c_str());
    gchar* name = g_path_get_basename(path.c_str());
    if (g_file_test(folder, G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, folder);
    }
    if (saving) {
        gtk_file_chooser_set_current_name(chooser, name);
    } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        gtk_file_chooser_set_filename(chooser, path.c_str());
    }
    g_free(folder);
    g_free(name);
}

}  // namespace

bool DialogService::handle(std::string_view command, const PageCall& call) {
    if (command == "message" || command == "ask" || command == "confirm") {
        show_message(command, call);
        return true;
    }
    if (command == "open" || command == "save") {
        show_chooser(command, call);
        return true;
    }
    return false;
}

void DialogService::show_message(std::string_view command, const PageCall& call) {
    const Arguments arguments(call, command);
    auto message = arguments.text("message");
    if (!message) {
        call.fail(message.error());
        return;
    }
    std::optional<std::string> texts[5];
    const char* keys[5] = {"title", "kind", "okButtonLabel", "yesButtonLabel", "noButtonLabel"};
    for (int index = 0; index < 5; ++index) {
        auto value = arguments.optional_text(keys[index]);
        if (!value) {
            call.fail(value.error());
            return;
        }
        texts[index] = value.value();
    }
    auto cancel = arguments.optional_text("cancelButtonLabel");
    if (!cancel) {
        call.fail(cancel.error());
        return;
    }
    // A question whose yes would throw work away (overwriting what another
    // program wrote) makes its no the default: Return and Escape both keep.
    auto no_is_default = arguments.optional_flag("noButtonIsDefault");
    if (!no_is_default) {
        call.fail(no_is_default.error());
        return;
    }
    const auto& [title, kind, ok, yes, no] = texts;
    // A message may carry three buttons of its own, {yes, no, cancel}; it
    // then answers "Yes", "No" or "Cancel".
    auto buttons = arguments.value("buttons", false);
    if (!buttons) {
        call.fail(buttons.error());
        return;
    }
    const bool three_buttons = command == "message" && buttons.value().is_object();

    WebWindow* parent = platform_.find_window(call.window_label);
    GtkWidget* dialog =
        gtk_message_dialog_new(parent != nullptr ? parent->gtk_window() : nullptr, GTK_DIALOG_MODAL,
                               message_type(kind), GTK_BUTTONS_NONE, "%s", message.value().c_str());
    gtk_window_set_title(GTK_WINDOW(dialog),
                         title.value_or(platform_.context().config.product_name).c_str());
    if (three_buttons) {
        const nlohmann::json& labels = buttons.value();
        gtk_dialog_add_button(GTK_DIALOG(dialog), text_member(labels, "no").value_or("No").c_str(),
                              RESPONSE_NO);
        gtk_dialog_add_button(GTK_DIALOG(dialog),
                              text_member(labels, "cancel").value_or("Cancel").c_str(),
                              GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog),
                              text_member(labels, "yes").value_or("Yes").c_str(), RESPONSE_YES);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), RESPONSE_YES);
    } else if (command == "message") {
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok.value_or("OK").c_str(), GTK_RESPONSE_ACCEPT);
    } else if (command == "ask") {
        gtk_dialog_add_button(GTK_DIALOG(dialog), no.value_or("No").c_str(), GTK_RESPONSE_REJECT);
        gtk_dialog_add_button(GTK_DIALOG(dialog), yes.value_or("Yes").c_str(), GTK_RESPONSE_ACCEPT);
    } else {
        gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.value().value_or("Cancel").c_str(),
                              GTK_RESPONSE_REJECT);
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok.value_or("OK").c_str(), GTK_RESPONSE_ACCEPT);
    }
    if (command == "ask" && no_is_default.value().value_or(false)) {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    } else if (!three_buttons) {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    }
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_message_response),
        new PendingDialog{call.respond, three_buttons ? "message-buttons" : std::string(command)},
        free_pending, GConnectFlags{});
    gtk_widget_show(dialog);
}

void DialogService::show_chooser(std::string_view command, const PageCall& call) {
    const Arguments arguments(call, command);
    auto options = arguments.value("options", false);
    if (!options) {
        call.fail(options.error());
        return;
    }
    const nlohmann::json& settings = options.value();
    const bool saving = command == "save";
    const bool folders = !saving && flag_member(settings, "directory");
    const bool multiple = !saving && flag_member(settings, "multiple");
    const GtkFileChooserAction action = saving    ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
    WebWindow* parent = platform_.find_window(call.window_label);
    const std::string title = text_member(settings, "title").value_or(saving ? "Save" : "Open");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent != nullptr ? parent->gtk_window() : nullptr, action, nullptr,
        nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!folders) {
        add_filters(chooser, settings);
    }
    if (auto path = text_member(settings, "defaultPath")) {
        set_default_path(chooser, *path, saving);
    }
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_chooser_response),
                          new PendingDialog{call.respond, std::string(command), multiple},
                          free_pending, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace tolvenar::platform::gtk
