// One application window: a GtkWindow with the default menu bar and a web
// view showing a page of the embedded interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "config/context.hpp"
#include "platform/close_guard.hpp"
#include "platform/window_state.hpp"

namespace tolvenar::platform::gtk {

class DesktopPlatform;

class WebWindow {
  public:
    WebWindow(DesktopPlatform& platform, const config::WindowConfig& definition,
              const std::optional<WindowStateRecord>& saved);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    const std::string& label() const { return label_; }
    std::uint64_t page() const { return page_; }
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* view() const { return view_; }

    // Loads the definition's page and shows the window.
    void open(const config::WindowConfig& definition);
    void evaluate(const std::string& script);
    void unminimize();
    void focus();
    void close();  // as the close button does
    // An event this window's page emitted (the close guard's).
    void page_event(std::string_view event, const nlohmann::json& payload);
    // Sends an event without a payload to this window's pages.
    void tell_page(std::string_view event);
    // The page holds an unlocked space and is asked before the window goes.
    bool guards_close() const { return close_guard_.guarded(); }
    // What the window looks like now, in physical pixels.
    WindowSnapshot snapshot() const;
    bool minimized() const { return minimized_; }
    bool maximized() const;
    bool fullscreen() const { return fullscreen_; }
    int scale() const;

  private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_view_close(WebKitWebView*, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self);
    static gboolean close_approved(gpointer self);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                   gpointer self);
    static void on_drag_leave(GtkWidget*, GdkDragContext* context, guint time, gpointer self);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer self);
    static void on_drag_data(GtkWidget*, GdkDragContext* context, gint x, gint y,
                             GtkSelectionData* data, guint info, guint time, gpointer self);

    void apply_saved_state(const WindowStateRecord& saved);
    bool is_file_drag(GdkDragContext* context) const;

    DesktopPlatform& platform_;
    std::string label_;
    std::uint64_t page_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    bool minimized_ = false;
    bool fullscreen_ = false;
    bool file_drag_ = false;
    bool drop_pending_ = false;
    bool closing_ = false;
    CloseGuard close_guard_;
    guint approved_close_ = 0;
};

}  // namespace tolvenar::platform::gtk
