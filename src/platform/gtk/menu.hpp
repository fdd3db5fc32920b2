// The default application menu in its GTK form: the product's menu, File,
// Edit, View, Window and Help (with About, as on Linux desktops), with the
// usual items and shortcuts.
#pragma once

#include <gtk/gtk.h>

namespace tolvenar::platform::gtk {

class DesktopPlatform;
class WebWindow;

GtkWidget* build_default_menu(DesktopPlatform& platform, WebWindow& window,
                              GtkAccelGroup* accelerators);

}  // namespace tolvenar::platform::gtk
