/*
 * One top-level GTK window that holds the menu bar and a WebKit view of the application's pages,
 * with the glue between them and the platform. The constructor builds the content manager with the
 * optional page scripts and the "ipc" handler, creates the view and the window, and connects the
 * signals; open then loads the first address. Page messages go through serve_script_message to the
 * bridge, and page events come back through page_event. Closing passes through CloseGuard, which
 * may ask the page first, and the destroy handler hands the object to the platform, which deletes
 * it.
 */
#include "platform/gtk/web_window.hpp"

#include <atomic>
#include <memory>

#include "platform/gtk/desktop_platform.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/menu.hpp"
#include "platform/gtk/page_scripts.hpp"
#include "platform/gtk/script_messages.hpp"
#include "platform/page_message.hpp"
#include "platform/session_end.hpp"

namespace tolvenar::platform::gtk {

namespace {

// The window's file-drop event; its payload is the list of dropped paths.
constexpr const char* FILE_DROP_EVENT = "window-file-drop";

// Incremented atomically, so each window gets a distinct page number, used to drop the old page's
// event subscriptions when a new document loads.
std::atomic<std::uint64_t> next_page{1};

// The temporary std::string gives the NUL-terminated source that a string_view cannot promise; the
// manager takes its own reference to the script, so this one is dropped.
void add_page_script(WebKitUserContentManager* content, std::string_view source) {
    WebKitUserScript* script =
        webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace

WebWindow::WebWindow(DesktopPlatform& platform, const config::WindowConfig& definition,
                     const std::optional<WindowStateRecord>& saved)
    : platform_(platform), label_(definition.label), page_(next_page++) {
    // Owned by this object: its handler is disconnected and its reference dropped in the
    // destructor.
    content_ = webkit_user_content_manager_new();
    if (platform_.dialog_scripts()) {
        add_page_script(content_, DIALOG_PAGE_SCRIPT);
    }
    if (platform_.link_handling()) {
        add_page_script(content_, LINK_PAGE_SCRIPT);
    }
    // "ipc" is the handler name that both page scripts look for under
    // window.webkit.messageHandlers; a null world means the page's default world.
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, "ipc",
                                                                           nullptr);
    // The "::ipc" detail limits this connection to messages sent to that one handler.
    g_signal_connect(content_, "script-message-with-reply-received::ipc", G_CALLBACK(on_message),
                     this);

    // The web context and the automation flag come from the platform, so every window shares one
    // context and its website data.
    view_ = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", platform_.web_context(), "user-content-manager",
        content_, "is-controlled-by-automation", platform_.automation() ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, !definition.javascriptDisabled);
    // Blocks window.open calls made without a user gesture; on_create and the policy handler
    // refuse new windows anyway.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, definition.devtools.value_or(false));
    // A composited page is not drawn again where a menu or a dialog covered
    // it on a software-rendered X display: grey patches stay until the
    // pointer makes the page paint. Drawn without compositing, every
    // uncovered part is painted at once; the page needs no compositing.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, definition.title.c_str());
    gtk_window_set_default_size(window_, static_cast<int>(definition.width),
                                static_cast<int>(definition.height));
    gtk_window_set_resizable(window_, definition.resizable);
    gtk_window_set_decorated(window_, definition.decorations);
    gtk_window_set_deletable(window_, definition.closable);
    // A position is applied only when both x and y are given.
    if (definition.x && definition.y) {
        gtk_window_move(window_, static_cast<int>(*definition.x), static_cast<int>(*definition.y));
    }

    // The window takes its own reference to the group, so the local reference is dropped once the
    // menu has registered its shortcuts on it.
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(window_, accelerators);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The menu bar sits on top without expanding, and the view fills the rest of the box.
    gtk_box_pack_start(GTK_BOX(box), build_default_menu(platform_, *this, accelerators), FALSE,
                       FALSE, 0);
    g_object_unref(accelerators);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);

    // Every handler receives this as its data, which is what the destructor and on_destroy
    // disconnect by, so no handler runs on a deleted object.
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    // Without these handlers, drags go to the view's own handling.
    if (definition.dragDropEnabled) {
        g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
        g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
        g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
        g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);
    }

    if (definition.maximized) {
        gtk_window_maximize(window_);
    }
    // fullscreen_ is set at once, because snapshot reads it before any window-state event arrives.
    if (definition.fullscreen) {
        gtk_window_fullscreen(window_);
        fullscreen_ = true;
    }
    // The saved state is applied after the definition, so the size, position and state it plans
    // replace those set above.
    if (saved) {
        apply_saved_state(*saved);
    }
}

// The pending idle close is removed so close_approved cannot run on a freed object.
WebWindow::~WebWindow() {
    if (approved_close_ != 0) {
        g_source_remove(approved_close_);
    }
    // A non-null window_ means the GTK window still exists; its handlers are disconnected before
    // it is destroyed, so on_destroy does not report an object that is already being deleted.
    if (window_ != nullptr) {
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
}

// Monitor areas are passed to plan_restore in device pixels, as logical geometry times the scale
// factor; for example, 1920×1080 at factor 2 becomes 3840×2160. When there is no plan, the
// definition's setup stays.
void WebWindow::apply_saved_state(const WindowStateRecord& saved) {
    std::vector<MonitorArea> monitors;
    GdkDisplay* display = gdk_display_get_default();
    for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, index);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        const int factor = gdk_monitor_get_scale_factor(monitor);
        monitors.push_back(
            {area.x * factor, area.y * factor, area.width * factor, area.height * factor});
    }
    const auto plan = plan_restore(saved, monitors);
    if (!plan) {
        return;
    }
    // The saved values are in device pixels and are divided by the window's scale, never by less
    // than 1; for example, x 400 at scale 2 moves the window to 200.
    const int factor = std::max(1, scale());
    gtk_window_set_decorated(window_, plan->decorated);
    if (plan->position) {
        gtk_window_move(window_, plan->position->first / factor, plan->position->second / factor);
    }
    // The size is applied only when both dimensions are positive; a zero in either keeps the
    // definition's default size.
    if (plan->width > 0 && plan->height > 0) {
        gtk_window_set_default_size(window_, static_cast<int>(plan->width) / factor,
                                    static_cast<int>(plan->height) / factor);
    }
    if (plan->maximize) {
        gtk_window_maximize(window_);
    }
    if (plan->fullscreen) {
        gtk_window_fullscreen(window_);
        fullscreen_ = true;
    }
}

// For app URLs, leading slashes are stripped and the path is joined to APP_ORIGIN with exactly one
// slash: "//notes.html" becomes APP_ORIGIN + "/notes.html".
void WebWindow::open(const config::WindowConfig& definition) {
    std::string address = definition.url.path;
    if (definition.url.kind == config::WindowUrl::Kind::App) {
        while (!address.empty() && address.front() == '/') {
            address.erase(0, 1);
        }
        address = std::string(APP_ORIGIN) + "/" + address;
    }
    webkit_web_view_load_uri(view_, address.c_str());
    // show_all shows the box, the menu and the view, so hiding only the window afterwards leaves
    // the children ready for a later show.
    gtk_widget_show_all(GTK_WIDGET(window_));
    if (!definition.visible) {
        gtk_widget_hide(GTK_WIDGET(window_));
    } else if (definition.focus) {
        gtk_window_present(window_);
    }
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// Fire and forget: with no callback, the script's result and any error are dropped.
void WebWindow::evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

void WebWindow::unminimize() {
    gtk_window_deiconify(window_);
}

void WebWindow::focus() {
    gtk_window_present(window_);
}

void WebWindow::close() {
    gtk_window_close(window_);
}

int WebWindow::scale() const {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
}

bool WebWindow::maximized() const {
    return gtk_window_is_maximized(window_);
}

// Logical size and position are multiplied by the scale to give device pixels; for example,
// 800×600 at scale 2 becomes 1600×1200. Sizes clamp at 0, while the position may be negative.
WindowSnapshot WebWindow::snapshot() const {
    WindowSnapshot state;
    const int factor = std::max(1, scale());
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    gtk_window_get_size(window_, &width, &height);
    gtk_window_get_position(window_, &x, &y);
    state.width = static_cast<std::uint32_t>(std::max(0, width * factor));
    state.height = static_cast<std::uint32_t>(std::max(0, height * factor));
    state.x = x * factor;
    state.y = y * factor;
    state.maximized = maximized();
    state.minimized = minimized_;
    state.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
    state.decorated = gtk_window_get_decorated(window_);
    state.fullscreen = fullscreen_;
    return state;
}

// The close button, the window manager's close, Close Window and Quit. A page
// that guards the close (unsaved notes) is asked and answers later.
gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // Returning TRUE stops GTK's default handler, so the window stays open while the page is asked
    // or while a request is already pending.
    switch (window.close_guard_.on_close_request(CloseGuard::Clock::now())) {
        case CloseGuard::Step::AskPage:
            window.tell_page(CLOSE_REQUESTED_EVENT);
            return TRUE;
        case CloseGuard::Step::Wait:
            return TRUE;
        case CloseGuard::Step::Close:
            break;
    }
    // Only the Close case tells the platform, before GTK goes on to destroy the window.
    window.platform_.window_closing(window);
    return FALSE;
}

// Emits the event with a null payload, and only to subscribers targeted at this window's label.
void WebWindow::tell_page(std::string_view event) {
    emit_event(
        platform_.events(),
        [this](const Subscriber& subscriber, const nlohmann::json& message) {
            platform_.deliver(subscriber, message);
        },
        event, EventTarget{label_}, nullptr);
}

// Events whose payload has the wrong type are ignored.
void WebWindow::page_event(std::string_view event, const nlohmann::json& payload) {
    if (event == SESSION_END_ANSWER_EVENT) {
        platform_.session_end().page_answer(payload);
    } else if (event == SECRET_COPIED_EVENT && payload.is_string()) {
        platform_.secret_clipboard().copied(payload.get<std::string>());
    } else if (event == SECRET_CLIPBOARD_EVENT && payload.is_string()) {
        platform_.secret_clipboard().forget(payload.get<std::string>());
    } else if (event == CLOSE_GUARD_EVENT) {
        // Any payload other than boolean true lifts the guard.
        close_guard_.set_guarded(payload.is_boolean() && payload.get<bool>());
    } else if (event == CLOSE_ANSWER_EVENT && payload.is_string()) {
        // Closed from the loop, not inside the page's own call.
        if (close_guard_.on_page_answer(payload.get<std::string>()) && approved_close_ == 0) {
            approved_close_ = g_idle_add(close_approved, this);
        }
    }
}

// The id is cleared first because returning G_SOURCE_REMOVE ends this source, so the destructor
// must not remove it again; close then goes through delete-event once more.
gboolean WebWindow::close_approved(gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    window.approved_close_ = 0;
    window.close();
    return G_SOURCE_REMOVE;
}

// A page whose process ended can answer nothing: closing is immediate again.
void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self) {
    static_cast<WebWindow*>(self)->close_guard_.on_page_gone();
}

// After the platform call the object is gone and nothing may touch it. window_ is nulled so the
// destructor does not destroy the window again; the content manager's handler is left for the
// destructor.
void WebWindow::on_destroy(GtkWidget*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    g_signal_handlers_disconnect_by_data(window.view_, self);
    window.window_ = nullptr;
    window.platform_.window_destroyed(window);  // deletes the window object
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // Both flags follow the new state alone, so leaving fullscreen or restoring the window clears
    // them.
    window.minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    window.fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

// The page sees every key first, so its own shortcuts (saving, the editor's
// undo) win; the menu's accelerators get only the keys it leaves alone, when
// the web view hands them back.
gboolean WebWindow::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
    GtkWindow* window = GTK_WINDOW(widget);
    // The focused widget, usually the view, gets the key first; then accelerators and mnemonics,
    // then key bindings. Returning TRUE in every case keeps GTK's default handler, which would try
    // accelerators first, from running.
    if (gtk_window_propagate_key_event(window, event)) {
        return TRUE;
    }
    if (gtk_window_activate_key(window, event)) {
        return TRUE;
    }
    gtk_bindings_activate_event(G_OBJECT(window), event);
    return TRUE;
}

// Only the application's own pages are shown: every navigation elsewhere
// (a link, a dropped file, a redirect, a new window) is refused.
gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
    // FALSE leaves response decisions to WebKit's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // A null URI, or any origin other than Local, is refused.
    if (uri != nullptr && origin_of(uri) == Origin::Local) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

// Returning nullptr means no new view is created for a request to open a window.
GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // A new document has no subscriptions yet: the old page's go with it.
    if (event == WEBKIT_LOAD_COMMITTED) {
        auto& window = *static_cast<WebWindow*>(self);
        // The close guard is reset along with the subscriptions; the new page must set the guard
        // again if it wants one.
        window.platform_.events().forget_page(window.page_);
        window.close_guard_.on_page_gone();
    }
}

// The page closed itself, so no guard is asked: the platform is told, then the window is
// destroyed.
void WebWindow::on_view_close(WebKitWebView*, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    window.platform_.window_closing(window);
    gtk_widget_destroy(GTK_WIDGET(window.window_));
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // The page's site is the window label, given twice, and the current URI, or an empty string
    // when there is none.
    const char* uri = webkit_web_view_get_uri(window.view_);
    // Time spent serving the page counts as the page's own, not against the session end's bound.
    const auto began = SessionEnd::Clock::now();
    serve_script_message(window.platform_.bridge(), value, reply,
                         {window.label_, window.label_, uri != nullptr ? uri : ""});
    // The time the main thread spent serving this message is reported, so SessionEnd's bound does
    // not count it against the pages.
    window.platform_.session_end().served(SessionEnd::Clock::now() - began);
    return TRUE;
}

bool WebWindow::is_file_drag(GdkDragContext* context) const {
    // A source widget exists only for a drag that started inside this process.
    if (gtk_drag_get_source_widget(context) != nullptr) {
        return false;  // a drag inside the page is the page's own
    }
    const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list) {
            return true;
        }
    }
    return false;
}

// Files dragged in from outside never reach the page: the drop becomes the
// window's file-drop event.
gboolean WebWindow::on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                   gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    // Recomputed on every motion; for a file drag, offering copy and returning TRUE keeps the view
    // from seeing the drag.
    window.file_drag_ = window.is_file_drag(context);
    if (!window.file_drag_) {
        return FALSE;
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void WebWindow::on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (window.file_drag_) {
        window.file_drag_ = false;
        // Stopping emission keeps the view's own handler from getting a leave for a drag it never
        // saw.
        g_signal_stop_emission_by_name(widget, "drag-leave");
    }
}

gboolean WebWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                 gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (!window.is_file_drag(context)) {
        return FALSE;
    }
    // drop_pending_ marks data requested here, so only that delivery is taken as a drop.
    window.drop_pending_ = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
}

void WebWindow::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                             GtkSelectionData* data, guint, guint time, gpointer self) {
    auto& window = *static_cast<WebWindow*>(self);
    if (!window.drop_pending_) {
        return;
    }
    window.drop_pending_ = false;
    window.file_drag_ = false;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    nlohmann::json paths = nlohmann::json::array();
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** uri = uris; *uri != nullptr; ++uri) {
            // URIs that are not local files, where g_filename_from_uri fails, are skipped.
            if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
                paths.push_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
    }
    // The drop is reported successful only when at least one path was found; the source is never
    // asked to delete its data.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (!paths.empty()) {
        // The payload is the array of local paths, sent to this window's subscribers.
        emit_event(
            window.platform_.events(),
            [&window](const Subscriber& subscriber, const nlohmann::json& message) {
                window.platform_.deliver(subscriber, message);
            },
            FILE_DROP_EVENT, EventTarget{window.label_}, paths);
    }
}

}  // namespace tolvenar::platform::gtk
