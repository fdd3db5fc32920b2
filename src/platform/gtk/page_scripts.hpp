// Scripts put into every page at document start.
#pragma once

#include <string_view>

namespace tolvenar::platform::gtk {

// alert and confirm answered by the native dialogs, asynchronously.
extern const std::string_view DIALOG_PAGE_SCRIPT;

// Web, mail and telephone links meant for a new window open in the system's
// default handler instead.
extern const std::string_view LINK_PAGE_SCRIPT;

}  // namespace tolvenar::platform::gtk
