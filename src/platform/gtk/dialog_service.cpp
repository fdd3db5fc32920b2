/*
 * Turns page calls for message, ask, confirm, open and save into modal GTK dialogs that answer
 * through the call's responder once the user responds. handle routes the commands to show_message
 * or show_chooser. Each reads its arguments, builds the dialog and gives a heap record
 * (PendingDialog or ChooserRequest) to the response signal, whose notifier frees it when the
 * connection goes with the dialog. A save that needs one extension turns off the chooser's own
 * overwrite check. on_chooser_response adds the extension, and if that path is taken,
 * ask_to_replace asks; a refusal reopens the chooser through open_chooser with the same request
 * and the refused path.
 */
#include "platform/gtk/dialog_service.hpp"

#include <gtk/gtk.h>

#include "platform/arguments.hpp"
#include "platform/gtk/desktop_platform.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/save_name.hpp"

namespace tolvenar::platform::gtk {

namespace {

// What a message dialog's response needs: the responder to answer and the command it was opened
// for, where "message-buttons" marks a message with three buttons of its own.
struct PendingDialog {
    vault::Responder respond;
    std::string command;
};

// A missing kind, or any text other than "warning" and "error" (such as "info"), gives the
// information type.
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
// Positive ids stay clear of GTK's own negative GTK_RESPONSE_* values, so neither is taken for
// Cancel or for the window being closed.
constexpr gint RESPONSE_NO = 2;

// Answers from the button pressed. "message-buttons" maps ids to "Yes", "No" or "Cancel", a plain
// message answers null whatever happened, and ask and confirm answer true only for the accept
// button, so Escape or closing answers false.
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
    // Destroying the dialog drops the connection, whose notifier frees the PendingDialog; nothing
    // reads pending after this line.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The response connection's notifier: the record lives as long as the connection does.
void free_pending(gpointer data, GClosure*) {
    delete static_cast<PendingDialog*>(data);
}

// A text member of an options object, or nothing.
std::optional<std::string> text_member(const nlohmann::json& options, const char* key) {
    if (!options.is_object()) {
        return std::nullopt;
    }
    const auto member = options.find(key);
    // Only a string counts: a number, null or array under the key gives nothing.
    if (member == options.end() || !member->is_string()) {
        return std::nullopt;
    }
    return member->get<std::string>();
}

// True only for a real boolean true; the text "true" or the number 1 gives false.
bool flag_member(const nlohmann::json& options, const char* key) {
    if (!options.is_object()) {
        return false;
    }
    const auto member = options.find(key);
    return member != options.end() && member->is_boolean() && member->get<bool>();
}

// One filter per object in options.filters, skipping anything else. Each string extension becomes
// a "*.ext" pattern, while "*" stays as it is and matches every file. Example: {name: "Text",
// extensions: ["txt", "*"]} gives the patterns "*.txt" and "*".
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
        // The chooser takes ownership of the new filter, so it is not released here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// An existing folder opens the chooser there. Otherwise the path is split: its folder is opened if
// it exists, and the name is typed in when saving, or selected when opening only if the file
// exists. Example: "/home/a/notes.txt" while saving opens "/home/a" with "notes.txt" as the name.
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

// One open or save dialog, kept from the call until it is answered: a save
// for one kind of file may come back to its chooser after a refused
// replacement, with everything it was opened with.
struct ChooserRequest {
    // The parent window is looked up again by window_label each time a chooser or question opens,
    // so a window closed meanwhile just gives no parent.
    DesktopPlatform* platform = nullptr;
    std::string window_label;
    std::string command;
    // The page's options as given, read again on every reopen.
    nlohmann::json settings;
    // Answered once, at the end of the chain of choosers and replace questions.
    vault::Responder respond;
    // Save only: the extension every answer ends in.
    std::optional<std::string> extension;
};

// Declared ahead because on_replace_response, defined before it, reopens the chooser.
void open_chooser(const ChooserRequest& request, const std::string* offered);

void free_request(gpointer data, GClosure*) {
    delete static_cast<ChooserRequest*>(data);
}

// Null when no window has that label any more; the dialog then opens without a parent.
GtkWindow* parent_window(const ChooserRequest& request) {
    WebWindow* parent = request.platform->find_window(request.window_label);
    return parent != nullptr ? parent->gtk_window() : nullptr;
}

// Something is at the path, a dangling symbolic link included: a write
// there would replace it.
bool is_taken(const std::string& path) {
    // G_FILE_TEST_EXISTS follows links, so a link to nothing needs the second test.
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) ||
           g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK);
}

// A UTF-8 base name for display, since file names need not be valid UTF-8.
std::string display_name(const char* path) {
    gchar* name = g_filename_display_basename(path);
    std::string text = name;
    g_free(name);
    return text;
}

// The question whether to replace the file at `path`, and the save it
// belongs to.
struct ReplaceQuestion {
    // A copy of the request, so the chooser can be reopened after the chooser that asked has been
    // freed.
    ChooserRequest request;
    std::string path;
};

void free_question(gpointer data, GClosure*) {
    delete static_cast<ReplaceQuestion*>(data);
}

// Replace answers the saved path. Cancel, Escape or closing the question reopens the chooser at
// that folder and name instead of answering, so the call stays open until a path is accepted or
// the chooser is cancelled.
void on_replace_response(GtkDialog* dialog, gint response, gpointer data) {
    const auto* question = static_cast<ReplaceQuestion*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        question->request.respond({true, question->path});
    } else {
        // open_chooser copies the request, so the question can be freed when the dialog is
        // destroyed below.
        open_chooser(question->request, &question->path);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The file chooser's own question, asked about the name the answer really
// has: the chooser saw only the name typed, before the extension was added.
// Replace answers the path; anything else goes back to the chooser.
void ask_to_replace(const ChooserRequest& request, const std::string& path) {
    const std::string name = display_name(path.c_str());
    gchar* folder_path = g_path_get_dirname(path.c_str());
    const std::string folder = display_name(folder_path);
    g_free(folder_path);
    // GTK's own texts, so the question speaks the chooser's language.
    const std::string text = fill_in(
        g_dgettext("gtk30", "A file named “%s” already exists.  Do you want to replace it?"), name);
    const std::string detail = fill_in(
        g_dgettext("gtk30",
                   "The file already exists in “%s”.  Replacing it will overwrite its contents."),
        folder);
    // Buttons are added by hand (GTK_BUTTONS_NONE) so that Replace carries GTK_RESPONSE_ACCEPT,
    // the one response on_replace_response accepts.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent_window(request), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                               GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), name.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), g_dgettext("gtk30", "_Replace"), GTK_RESPONSE_ACCEPT);
    // Return and Escape both keep the file that is there.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    // The question owns copies of the request and path; free_question deletes them with the
    // dialog's connection.
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_replace_response),
                          new ReplaceQuestion{request, path}, free_question, GConnectFlags{});
    gtk_widget_show(dialog);
}

// The answer is an array of paths for a multiple pick, one path otherwise, or null when cancelled
// or when no file name comes back. With a required extension the name goes through with_extension,
// and if something is already at that path, ask_to_replace asks instead of answering now.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<ChooserRequest*>(data);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    nlohmann::json answer = nullptr;
    std::optional<std::string> to_ask;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gtk_file_chooser_get_select_multiple(chooser)) {
            answer = nlohmann::json::array();
            GSList* names = gtk_file_chooser_get_filenames(chooser);
            for (GSList* name = names; name != nullptr; name = name->next) {
                answer.push_back(static_cast<const char*>(name->data));
            }
            // Frees the list and each string in it, after they were copied into the JSON.
            g_slist_free_full(names, g_free);
        } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            if (request->extension) {
                const std::string path = with_extension(name, *request->extension);
                if (is_taken(path)) {
                    to_ask = path;
                }
                answer = path;
            } else {
                answer = name;
            }
            g_free(name);
        }
    }
    if (to_ask) {
        ask_to_replace(*request, *to_ask);
    } else {
        request->respond({true, answer});
    }
    // Destroying and dropping the reference from gtk_file_chooser_native_new ends the connection
    // and frees the request; ask_to_replace has already copied what it needs.
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
}

// `offered`: a path to show again, folder and name, when a save comes back.
void open_chooser(const ChooserRequest& request, const std::string* offered) {
    const nlohmann::json& settings = request.settings;
    const bool saving = request.command == "save";
    // Folders and multiple choice apply to open only: a save always picks one file.
    const bool folders = !saving && flag_member(settings, "directory");
    const bool multiple = !saving && flag_member(settings, "multiple");
    const GtkFileChooserAction action = saving    ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = text_member(settings, "title").value_or(saving ? "Save" : "Open");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent_window(request), action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Modal, so the parent window takes no input while the chooser is open.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    // A save for one kind of file asks its own question, about the name
    // with its extension, once the chooser has answered.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, !request.extension.has_value());
    // Filters are left off when choosing folders.
    if (!folders) {
        add_filters(chooser, settings);
    }
    // A reopened save shows the refused path in place of defaultPath.
    if (offered != nullptr) {
        set_default_path(chooser, *offered, saving);
    } else if (auto path = text_member(settings, "defaultPath")) {
        set_default_path(chooser, *path, saving);
    }
    // Each chooser gets its own copy of the request, freed with its connection, so a reopened
    // chooser shares nothing with the one being destroyed.
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_chooser_response),
                          new ChooserRequest(request), free_request, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

// Takes the five dialog commands and returns false for any other, leaving it unhandled here.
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

// Every argument is read and checked before the dialog is built, and the call fails at the first
// bad one, so no dialog is ever shown half set up.
void DialogService::show_message(std::string_view command, const PageCall& call) {
    const Arguments arguments(call, command);
    auto message = arguments.text("message");
    if (!message) {
        call.fail(message.error());
        return;
    }
    // The five optional texts, in the order of keys, unpacked by name below.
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
    // Only a message whose buttons value is an object gets three buttons; ask and confirm never
    // look at buttons.
    const bool three_buttons = command == "message" && buttons.value().is_object();

    WebWindow* parent = platform_.find_window(call.window_label);
    GtkWidget* dialog =
        gtk_message_dialog_new(parent != nullptr ? parent->gtk_window() : nullptr, GTK_DIALOG_MODAL,
                               message_type(kind), GTK_BUTTONS_NONE, "%s", message.value().c_str());
    // Without a title, the product name from the configuration is used.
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
        // Yes is the default, so Return answers "Yes".
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), RESPONSE_YES);
    } else if (command == "message") {
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok.value_or("OK").c_str(), GTK_RESPONSE_ACCEPT);
    } else if (command == "ask") {
        gtk_dialog_add_button(GTK_DIALOG(dialog), no.value_or("No").c_str(), GTK_RESPONSE_REJECT);
        gtk_dialog_add_button(GTK_DIALOG(dialog), yes.value_or("Yes").c_str(), GTK_RESPONSE_ACCEPT);
    } else {
        // Confirm: cancelButtonLabel, else "Cancel", rejects and OK accepts, so the answer is true
        // or false.
        gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.value().value_or("Cancel").c_str(),
                              GTK_RESPONSE_REJECT);
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok.value_or("OK").c_str(), GTK_RESPONSE_ACCEPT);
    }
    // noButtonIsDefault affects ask only. Every other one- or two-button dialog defaults to its
    // accept button, and the three-button message keeps Yes as set above.
    if (command == "ask" && no_is_default.value().value_or(false)) {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    } else if (!three_buttons) {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    }
    // The tag stored is "message-buttons" for a three-button message, else the command itself,
    // which on_message_response reads to choose the answer's form.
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
    // With no extension yet; only a save fills it in below.
    ChooserRequest request{&platform_,      call.window_label, std::string(command),
                           options.value(), call.respond,      std::nullopt};
    if (command == "save") {
        // A file opened later is taken by its extension: an answer without
        // it could be written but never opened again.
        request.extension = required_extension(request.settings);
    }
    // open_chooser copies the request, so this local one can go when the call returns.
    open_chooser(request, nullptr);
}

}  // namespace tolvenar::platform::gtk
