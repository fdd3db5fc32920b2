// Text copied out of a revealed secret sits on the desktop's clipboard, where
// every program can read it, after the dialog that showed it has gone; and
// at exit GTK hands whatever this process still holds on the clipboard to a
// clipboard manager, which keeps it after the process is gone.
//
// The page sends the SHA-256 of the secret text it put there as
// SECRET_COPIED_EVENT, and again, when the dialog closes or the space locks,
// as SECRET_CLIPBOARD_EVENT. The clipboard is emptied then, and before every
// exit, if it still holds exactly that text; anything copied since is left
// alone.
#pragma once

#include <string>
#include <string_view>

namespace tolvenar::platform::gtk {

inline constexpr std::string_view SECRET_COPIED_EVENT = "tolvenar:secret-copied";
inline constexpr std::string_view SECRET_CLIPBOARD_EVENT = "tolvenar:forget-clipboard";

// Digests are 64 lower-case hexadecimal digits; anything else is ignored.
class SecretClipboard {
  public:
    // The page has put the secret text with this digest on the clipboard.
    void copied(const std::string& digest);
    // Takes it off again, if the clipboard still holds it.
    void forget(const std::string& digest);
    // The same for the last secret copied, at once: the process is ending.
    void forget_before_exit();

  private:
    std::string digest_;  // of the last secret copied and not yet taken off
};

}  // namespace tolvenar::platform::gtk
