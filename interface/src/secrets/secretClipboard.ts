// Text copied out of a revealed secret goes to the desktop's clipboard, where
// every program can read it long after the dialog has gone. The page puts
// exactly the selected text there and remembers its SHA-256 (not the text);
// when the dialog closes or the space locks it hands that digest to the
// native side, which empties the clipboard if it still holds that text and
// leaves alone whatever was copied since. The page itself can neither read
// the clipboard nor write it without a key press or a click.
import { emit_event } from "../session/commands";
import { sha256Hex } from "./sha256Hex";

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
