// Text copied out of a revealed secret sits on the desktop's clipboard, where
// every program can read it, after the dialog that showed it has gone. The
// page remembers the SHA-256 of what it put there and, when the dialog
// closes or the space locks, sends it as SECRET_CLIPBOARD_EVENT; the
// clipboard is emptied if it still holds exactly that text, and left alone
// when anything else has been copied since.
#pragma once

#include <string>
#include <string_view>

namespace tolvenar::platform::gtk {

inline constexpr std::string_view SECRET_CLIPBOARD_EVENT = "tolvenar:forget-clipboard";

// `digest`: 64 lower-case hexadecimal digits; anything else is ignored.
void forget_clipboard_text(const std::string& digest);

}  // namespace tolvenar::platform::gtk
