// Showing a file in the desktop's file manager, through its D-Bus interface
// (org.freedesktop.FileManager1).
#pragma once

#include <string>

#include "vault/dispatcher.hpp"

namespace tolvenar::platform::gtk {

// Asks the file manager on the session bus to show the path selected in its
// folder; answers null once it has, or the bus's error text.
void show_in_file_manager(const std::string& path, vault::Responder respond);

}  // namespace tolvenar::platform::gtk
