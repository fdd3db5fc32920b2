// Web, mail and telephone links meant for a new window open in the system's
// default handler; every other click is left to the page.
(function () {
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
