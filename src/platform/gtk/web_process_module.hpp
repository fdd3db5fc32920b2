// The module put into the web engine's processes (web_process/end_signals.cpp),
// as built, carried inside the program.
#pragma once

#include <span>

namespace tolvenar::platform::gtk {

extern const std::span<const unsigned char> WEB_PROCESS_MODULE;

}  // namespace tolvenar::platform::gtk
