/*
 * Builds the menu bar that each WebWindow packs above its web view: a product menu, then File,
 * Edit, View, Window and Help. Each item is a GtkMenuItem whose "activate" signal runs a heap-held
 * std::function. The signal's destroy notify frees that function when the connection goes. An item
 * with a shortcut also registers it on the window's accelerator group, so the key fires the same
 * "activate". Edit items send WebKit editing commands to the window's view, and the other items
 * act on the GtkWindow or on the WebWindow captured by reference, so they rely on the menu being
 * destroyed with the window it belongs to.
 */
#include "platform/gtk/menu.hpp"

#include <functional>
#include <string>

#include "platform/gtk/desktop_platform.hpp"
#include "platform/gtk/web_window.hpp"

namespace tolvenar::platform::gtk {

namespace {

using Action = std::function<void()>;

// Trampoline for every activation, whether by click or by accelerator; data is the Action that
// add_item allocated for this one item.
void run_action(GtkMenuItem*, gpointer data) {
    (*static_cast<Action*>(data))();
}

// Destroy notify of the item's signal connection: it runs once, when the handler is disconnected
// or the item is finalized, so each Action is deleted exactly once.
void free_action(gpointer data, GClosure*) {
    delete static_cast<Action*>(data);
}

// Appends a titled item to the bar and returns the new, still empty menu under it, which add_item
// and add_separator then fill.
GtkWidget* add_submenu(GtkWidget* bar, const char* title) {
    GtkWidget* item = gtk_menu_item_new_with_label(title);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    return menu;
}

// accelerator is a GTK accelerator string such as "<Control><Shift>z", or nullptr for an item
// without a shortcut.
void add_item(GtkWidget* menu, GtkAccelGroup* accelerators, const char* text,
              const char* accelerator, Action action) {
    GtkWidget* item = gtk_menu_item_new_with_label(text);
    if (accelerator != nullptr) {
        guint key = 0;
        GdkModifierType modifiers{};
        // "<Control>h", for example, parses to the key h with the Control modifier;
        // GTK_ACCEL_VISIBLE shows the shortcut beside the label.
        gtk_accelerator_parse(accelerator, &key, &modifiers);
        gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers,
                                   GTK_ACCEL_VISIBLE);
    }
    // The signal keeps only a pointer, so the Action is moved to the heap and free_action is
    // passed to delete it when the connection ends.
    g_signal_connect_data(item, "activate", G_CALLBACK(run_action), new Action(std::move(action)),
                          free_action, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

void add_separator(GtkWidget* menu) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

// Shows a modal About dialog without blocking; any response, the close button included, destroys
// it, so no caller has to keep hold of it.
void show_about(DesktopPlatform& platform, GtkWindow* parent) {
    const config::Context& context = platform.context();
    GtkWidget* dialog = gtk_about_dialog_new();
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), context.package_info.name.c_str());
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), context.config.version.c_str());
    // The returned list is freed with g_list_free, which leaves its pixbufs alone; the first
    // default icon becomes the logo, and with no default icons there is no logo.
    if (GList* icons = gtk_window_get_default_icon_list()) {
        gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), GDK_PIXBUF(icons->data));
        g_list_free(icons);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

}  // namespace

GtkWidget* build_default_menu(DesktopPlatform& platform, WebWindow& window,
                              GtkAccelGroup* accelerators) {
    GtkWidget* bar = gtk_menu_bar_new();
    WebKitWebView* view = window.view();
    GtkWindow* gtk_window = window.gtk_window();
    // edit turns a command name into a zero-argument action on this view; each command is a WebKit
    // string constant, so the pointer is captured as it is.
    auto edit = [view](const char* command) {
        return [view, command] { webkit_web_view_execute_editing_command(view, command); };
    };

    GtkWidget* product = add_submenu(bar, platform.context().package_info.name.c_str());
    add_item(product, accelerators, "Hide", "<Control>h",
             [gtk_window] { gtk_window_iconify(gtk_window); });
    add_separator(product);
    // Quit closes the window the way its close button does, so a page with
    // unsaved notes is asked first; the last window closed ends the program.
    add_item(product, accelerators, "Quit", "<Control>q", [&window] { window.close(); });

    GtkWidget* file = add_submenu(bar, "File");
    // File and Window both offer Close Window on <Control>w, and it runs the same close as Quit
    // for this window only.
    add_item(file, accelerators, "Close Window", "<Control>w", [&window] { window.close(); });

    GtkWidget* editing = add_submenu(bar, "Edit");
    add_item(editing, accelerators, "Undo", "<Control>z", edit(WEBKIT_EDITING_COMMAND_UNDO));
    add_item(editing, accelerators, "Redo", "<Control><Shift>z", edit(WEBKIT_EDITING_COMMAND_REDO));
    add_separator(editing);
    add_item(editing, accelerators, "Cut", "<Control>x", edit(WEBKIT_EDITING_COMMAND_CUT));
    add_item(editing, accelerators, "Copy", "<Control>c", edit(WEBKIT_EDITING_COMMAND_COPY));
    add_item(editing, accelerators, "Paste", "<Control>v", edit(WEBKIT_EDITING_COMMAND_PASTE));
    add_item(editing, accelerators, "Select All", "<Control>a",
             edit(WEBKIT_EDITING_COMMAND_SELECT_ALL));

    GtkWidget* viewing = add_submenu(bar, "View");
    // Toggles on the fullscreen flag that WebWindow tracks from window-state events, rather than
    // asking GTK for the window's current state.
    add_item(viewing, accelerators, "Full Screen", "F11", [&window, gtk_window] {
        if (window.fullscreen()) {
            gtk_window_unfullscreen(gtk_window);
        } else {
            gtk_window_fullscreen(gtk_window);
        }
    });

    GtkWidget* windows = add_submenu(bar, "Window");
    add_item(windows, accelerators, "Minimize", "<Control>m",
             [gtk_window] { gtk_window_iconify(gtk_window); });
    // Maximize has no shortcut; it toggles by asking GTK whether the window is maximized right
    // now.
    add_item(windows, accelerators, "Maximize", nullptr, [gtk_window] {
        if (gtk_window_is_maximized(gtk_window)) {
            gtk_window_unmaximize(gtk_window);
        } else {
            gtk_window_maximize(gtk_window);
        }
    });
    add_separator(windows);
    add_item(windows, accelerators, "Close Window", "<Control>w", [&window] { window.close(); });

    // About lives under Help, where Linux desktop applications put it.
    const std::string about = "About " + platform.context().package_info.name;
    GtkWidget* help = add_submenu(bar, "Help");
    // The label is copied when GTK creates the item, so the local string may end when this
    // function returns.
    add_item(help, accelerators, about.c_str(), nullptr,
             [&platform, gtk_window] { show_about(platform, gtk_window); });
    return bar;
}

}  // namespace tolvenar::platform::gtk
