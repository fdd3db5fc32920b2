// On X, whatever the page selects also becomes the desktop's primary
// selection, which every other program can read (a middle click pastes it),
// and the web view keeps offering it after the page's own selection is gone.
// To take a secret back out, the page selects something that holds no text,
// one blank image, and lets go of it at once: from then on the primary
// selection offers no text at all. A caret the page had is put back, since a
// caret selects nothing; a selection of text is not.

export function clear_primary_selection(): void {
  const selection = window.getSelection();
  if (!selection) return;
  const caret = selection.rangeCount > 0 && selection.isCollapsed ? selection.getRangeAt(0).cloneRange() : null;
  const holder = document.createElement("span");
  holder.setAttribute("aria-hidden", "true");
  holder.style.cssText = "position: fixed; left: 0; top: 0; opacity: 0; pointer-events: none";
  const blank = document.createElement("img");
  blank.alt = "";
  blank.width = 1;
  blank.height = 1;
  holder.appendChild(blank);
  document.body.appendChild(holder);
  try {
    const range = document.createRange();
    range.selectNodeContents(holder);
    selection.removeAllRanges();
    selection.addRange(range);
  } finally {
    selection.removeAllRanges();
    holder.remove();
    if (caret && caret.startContainer.isConnected) selection.addRange(caret);
  }
}
