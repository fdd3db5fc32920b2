// The page's script messages to the "ipc" handler, and their replies. A
// message is the JSON text of {cmd, args}, or, for a save, [MESSAGE,
// CONTENT]: the message's text and the space's content beside it. Every
// copy of a message taken out of the engine is wiped once it is served.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/bridge.hpp"
#include "platform/page_message.hpp"

namespace tolvenar::platform::gtk {

// Serves one message and answers its reply exactly once; any other value is
// answered with the invalid-message text.
void serve_script_message(Bridge& bridge, JSCValue* value, WebKitScriptMessageReply* reply,
                          const PageSite& site);

}  // namespace tolvenar::platform::gtk
