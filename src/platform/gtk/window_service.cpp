/*
 * Answers window-related page commands on GTK: listing window labels, finding the monitor under a
 * point, setting a title, toggling maximize, and a table of read-only queries that each run
 * against one WebWindow. handle first serves the two commands that need no target window. It then
 * checks the command against the query table and the two setters, returning false for anything
 * else so another service can take it. For the rest it resolves the target from the optional label
 * argument, falling back to the calling page's window. Sizes and positions are multiplied by a GDK
 * scale factor to report physical pixels.
 */
#include "platform/gtk/window_service.hpp"

#include <functional>
#include <map>

#include <gtk/gtk.h>

#include "platform/arguments.hpp"
#include "platform/gtk/desktop_platform.hpp"
#include "platform/gtk/web_window.hpp"

namespace tolvenar::platform::gtk {

namespace {

nlohmann::json point(int x, int y) {
    return {{"x", x}, {"y", y}};
}
nlohmann::json size(int width, int height) {
    return {{"width", width}, {"height", height}};
}

// Geometry and work area come from GDK in logical units and are each multiplied by the monitor's
// integer scale factor, so a 1920x1080 area at factor 2 reports 3840x2160. A null monitor yields
// JSON null rather than an object, and a missing model string becomes a null name.
nlohmann::json describe_monitor(GdkMonitor* monitor) {
    if (monitor == nullptr) {
        return nullptr;
    }
    const int factor = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle area;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    return {
        {"name", model != nullptr ? nlohmann::json(model) : nlohmann::json(nullptr)},
        {"size", size(area.width * factor, area.height * factor)},
        {"position", point(area.x * factor, area.y * factor)},
        {"workArea",
         {{"position", point(work.x * factor, work.y * factor)},
          {"size", size(work.width * factor, work.height * factor)}}},
        {"scaleFactor", static_cast<double>(factor)},
    };
}

// Uses the monitor the window's GdkWindow is on. Before the widget is realized there is no
// GdkWindow, so the primary monitor is used instead.
GdkMonitor* monitor_of(WebWindow& window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.gtk_window()));
    GdkDisplay* display = gdk_display_get_default();
    return surface != nullptr ? gdk_display_get_monitor_at_window(display, surface)
                              : gdk_display_get_primary_monitor(display);
}

// Dark when either the application prefers the dark variant or the theme name ends in "-dark". The
// theme string from g_object_get belongs to the caller, so it is freed here.
bool prefers_dark() {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &theme,
                 nullptr);
    const bool dark_theme = theme != nullptr && g_str_has_suffix(theme, "-dark");
    g_free(theme);
    return dark || dark_theme;
}

using Query = std::function<nlohmann::json(WebWindow&)>;

// Built once on first use. The std::less<> comparator lets handle look up a std::string_view
// command without building a std::string, and each entry turns one window into that command's JSON
// result.
const std::map<std::string, Query, std::less<>>& queries() {
    static const std::map<std::string, Query, std::less<>> table = {
        {"title",
         [](WebWindow& w) { return nlohmann::json(gtk_window_get_title(w.gtk_window())); }},
        {"scale_factor", [](WebWindow& w) { return nlohmann::json(double(w.scale())); }},
        {"inner_size",
         [](WebWindow& w) {
             // Uses the window widget's allocation, which excludes the frame, scaled by the
             // window's own factor.
             const int factor = w.scale();
             GtkAllocation area;
             gtk_widget_get_allocation(GTK_WIDGET(w.gtk_window()), &area);
             return size(area.width * factor, area.height * factor);
         }},
        {"outer_size",
         [](WebWindow& w) {
             // Zero-initialized, so an unrealized window reports 0x0 instead of reading an
             // uninitialized rectangle.
             GdkRectangle frame{};
             if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()))) {
                 gdk_window_get_frame_extents(surface, &frame);
             }
             return size(frame.width * w.scale(), frame.height * w.scale());
         }},
        {"inner_position",
         [](WebWindow& w) {
             // Origin of the client area in root coordinates; it stays 0,0 while the window is
             // unrealized.
             int x = 0;
             int y = 0;
             if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()))) {
                 gdk_window_get_origin(surface, &x, &y);
             }
             return point(x * w.scale(), y * w.scale());
         }},
        {"outer_position",
         [](WebWindow& w) {
             // The frame's origin includes decorations, unlike inner_position; it is 0,0 when
             // there is no GdkWindow.
             GdkRectangle frame{};
             if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()))) {
                 gdk_window_get_frame_extents(surface, &frame);
             }
             return point(frame.x * w.scale(), frame.y * w.scale());
         }},
        {"is_fullscreen", [](WebWindow& w) { return nlohmann::json(w.fullscreen()); }},
        {"is_minimized", [](WebWindow& w) { return nlohmann::json(w.minimized()); }},
        {"is_maximized", [](WebWindow& w) { return nlohmann::json(w.maximized()); }},
        {"is_focused",
         [](WebWindow& w) { return nlohmann::json(bool(gtk_window_is_active(w.gtk_window()))); }},
        {"is_decorated",
         [](WebWindow& w) {
             return nlohmann::json(bool(gtk_window_get_decorated(w.gtk_window())));
         }},
        {"is_resizable",
         [](WebWindow& w) {
             return nlohmann::json(bool(gtk_window_get_resizable(w.gtk_window())));
         }},
        {"is_maximizable",
         [](WebWindow& w) {
             // Reports the same flag as is_resizable; there is no separate maximizable setting
             // read here.
             return nlohmann::json(bool(gtk_window_get_resizable(w.gtk_window())));
         }},
        {"is_minimizable", [](WebWindow&) { return nlohmann::json(true); }},
        {"is_closable",
         [](WebWindow& w) {
             return nlohmann::json(bool(gtk_window_get_deletable(w.gtk_window())));
         }},
        {"is_visible",
         [](WebWindow& w) {
             return nlohmann::json(bool(gtk_widget_get_visible(GTK_WIDGET(w.gtk_window()))));
         }},
        {"is_enabled",
         [](WebWindow& w) {
             return nlohmann::json(bool(gtk_widget_is_sensitive(GTK_WIDGET(w.gtk_window()))));
         }},
        {"is_always_on_top", [](WebWindow&) { return nlohmann::json(false); }},
        {"theme", [](WebWindow&) { return nlohmann::json(prefers_dark() ? "dark" : "light"); }},
        {"current_monitor", [](WebWindow& w) { return describe_monitor(monitor_of(w)); }},
        {"primary_monitor",
         [](WebWindow&) {
             return describe_monitor(gdk_display_get_primary_monitor(gdk_display_get_default()));
         }},
        {"available_monitors",
         [](WebWindow&) {
             nlohmann::json monitors = nlohmann::json::array();
             GdkDisplay* display = gdk_display_get_default();
             // Index order follows GDK's monitor list, so the array keeps the display's numbering.
             for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
                 monitors.push_back(describe_monitor(gdk_display_get_monitor(display, index)));
             }
             return monitors;
         }},
        {"cursor_position",
         [](WebWindow& w) {
             // Pointer position comes from the default seat's pointer device in root coordinates
             // and is scaled by this window's factor, not by the factor of the monitor under the
             // pointer. It is 0,0 when there is no seat or pointer.
             GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
             int x = 0;
             int y = 0;
             if (GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr) {
                 gdk_device_get_position(pointer, nullptr, &x, &y);
             }
             return point(x * w.scale(), y * w.scale());
         }},
    };
    return table;
}

}  // namespace

bool WindowService::handle(std::string_view command, const PageCall& call) {
    const Arguments arguments(call, command);
    // No label is needed here: every window the platform holds is listed by its label.
    if (command == "get_all_windows") {
        nlohmann::json labels = nlohmann::json::array();
        for (WebWindow* window : platform_.windows()) {
            labels.push_back(window->label());
        }
        call.succeed(labels);
        return true;
    }
    if (command == "monitor_from_point") {
        // Both coordinates are required. When either is missing, the call fails with the argument
        // error from Arguments, checking x first.
        auto x = arguments.value("x", true);
        auto y = arguments.value("y", true);
        if (!x || !y) {
            call.fail(!x ? x.error() : y.error());
            return true;
        }
        // The message names the first non-number: if x is a number it is about y, otherwise about
        // x.
        if (!x.value().is_number() || !y.value().is_number()) {
            call.fail(invalid_args_text(
                command, x.value().is_number() ? "y" : "x",
                "invalid type: " + json_kind(x.value().is_number() ? y.value() : x.value()) +
                    ", expected f64"));
            return true;
        }
        GdkDisplay* display = gdk_display_get_default();
        // Coordinates are truncated toward zero, so 1919.7 is tested as 1919.
        const int px = static_cast<int>(x.value().get<double>());
        const int py = static_cast<int>(y.value().get<double>());
        nlohmann::json found = nullptr;
        for (int index = 0; index < gdk_display_get_n_monitors(display); ++index) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, index);
            GdkRectangle area;
            gdk_monitor_get_geometry(monitor, &area);
            const int factor = gdk_monitor_get_scale_factor(monitor);
            // Edges are half-open: with x=0, width=1920 and factor 1, px 1919 is inside and 1920
            // is not. The first monitor that matches wins, and when none contains the point the
            // result stays null.
            if (px >= area.x * factor && px < (area.x + area.width) * factor &&
                py >= area.y * factor && py < (area.y + area.height) * factor) {
                found = describe_monitor(monitor);
                break;
            }
        }
        call.succeed(found);
        return true;
    }

    // A command that is neither in the table nor one of the two setters is declined before any
    // label lookup.
    const auto query = queries().find(command);
    const bool known =
        query != queries().end() || command == "set_title" || command == "internal_toggle_maximize";
    if (!known) {
        return false;
    }
    // A label that is present but not text fails the call. An absent label falls back to the
    // calling window's label.
    auto label = arguments.optional_text("label");
    if (!label) {
        call.fail(label.error());
        return true;
    }
    WebWindow* window = platform_.find_window(label.value().value_or(call.window_label));
    if (window == nullptr) {
        call.fail("window not found");
        return true;
    }
    if (command == "set_title") {
        auto value = arguments.text("value");
        if (!value) {
            call.fail(value.error());
            return true;
        }
        gtk_window_set_title(window->gtk_window(), value.value().c_str());
        call.succeed(nullptr);
    } else if (command == "internal_toggle_maximize") {
        // A window that is not resizable is left as it is, yet the call still succeeds.
        if (gtk_window_get_resizable(window->gtk_window())) {
            if (window->maximized()) {
                gtk_window_unmaximize(window->gtk_window());
            } else {
                gtk_window_maximize(window->gtk_window());
            }
        }
        call.succeed(nullptr);
    } else {
        // query is end() only for set_title and the toggle, which are handled above, so here it
        // points at a table entry.
        call.succeed(query->second(*window));
    }
    return true;
}

}  // namespace tolvenar::platform::gtk
