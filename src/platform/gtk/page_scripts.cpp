/*
 * Holds the source of two scripts that WebWindow's constructor injects into the top frame at
 * document start. Each one needs the "ipc" script message handler and does nothing on a page
 * without it. The dialog script replaces alert and confirm with calls that return promises of the
 * parsed reply. The link script turns some new-window link clicks into requests to open the URL
 * outside the application.
 */
#include "platform/gtk/page_scripts.hpp"

namespace tolvenar::platform::gtk {

// A reply that is not a string, or is an empty string, resolves to null; any other reply is parsed
// as JSON, so alert and confirm return promises instead of blocking.
const std::string_view DIALOG_PAGE_SCRIPT = R"JS((function () {
  const ipc = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  if (!ipc) return;
  const call = (cmd, args) =>
    ipc.postMessage(JSON.stringify({ cmd, args })).then((reply) =>
      typeof reply === "string" && reply !== "" ? JSON.parse(reply) : null);
  const text = (message) => (message === undefined ? "" : String(message));
  window.alert = (message) => call("plugin:dialog|message", { message: text(message) });
  window.confirm = (message) => call("plugin:dialog|confirm", { message: text(message) });
})();
)JS";

// Only a left click without Meta or Alt, on an anchor that targets _blank or is clicked with Ctrl
// or Shift and uses one of the four listed protocols, is taken over; every other click keeps the
// page's default behaviour.
const std::string_view LINK_PAGE_SCRIPT = R"JS((function () {
  const ipc = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  if (!ipc) return;
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  // Bubbling on the window, so every handler of the page has had its say.
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(
      (node) => node instanceof Element && node.tagName.toUpperCase() === "A");
    if (!link || !link.href) return;
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    ipc.postMessage(JSON.stringify({ cmd: "plugin:opener|open_url", args: { url: url.href } }))
      .catch(() => {});
  });
})();
)JS";

}  // namespace tolvenar::platform::gtk
