// Text copied out of a revealed secret goes to the desktop's clipboard, where
// every program can read it long after the dialog has gone, and a clipboard
// manager would keep it after the program has ended. The page puts exactly
// the selected text there and hands its SHA-256 (not the text) to the native
// side at once, which empties the clipboard before the program ends; and
// again when the dialog closes or the space locks, which empties it then.
// Either way only that very text is taken off: whatever was copied since
// stays. The page itself can neither read the clipboard nor write it without
// a key press or a click.
import { emit_event } from "../session/commands";
import { sha256Hex } from "./sha256Hex";

export const SECRET_COPIED_EVENT = "tolvenar:secret-copied";
export const SECRET_CLIPBOARD_EVENT = "tolvenar:forget-clipboard";

// The digest of the last secret text copied, until it is handed over.
let copied: Promise<string> | null = null;

/**
 * A copy in the page: when the selection takes in any of `shown` (a revealed
 * secret), the clipboard gets the selected text alone, and it is remembered.
 */
export function copy_from_secret(event: ClipboardEvent, shown: Node | null): void {
  const selection = window.getSelection();
  if (!shown || !event.clipboardData || !selection || selection.rangeCount === 0) return;
  if (!selection.getRangeAt(0).intersectsNode(shown)) return;
  const text = selection.toString();
  if (text === "") return;
  event.clipboardData.setData("text/plain", text);
  event.preventDefault();
  copied = sha256Hex(text);
  void copied
    .then((value) => emit_event(SECRET_COPIED_EVENT, value))
    .catch((failure) => console.error("Failed to tell the window of a copied secret", failure));
}

/** Takes a copied secret back off the clipboard, if nothing was copied over it since. */
export function forget_secret_copy(): void {
  const digest = copied;
  copied = null;
  if (digest === null) return;
  void digest
    .then((value) => emit_event(SECRET_CLIPBOARD_EVENT, value))
    .catch((failure) => console.error("Failed to take a secret back off the clipboard", failure));
}
