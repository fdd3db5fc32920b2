// The browser keeps its selection in the editor's element while the focus is
// elsewhere (on the note list's buttons, say). When another note is loaded
// meanwhile, that selection is left pointing at where the previous content
// was, often between two blocks; a later click that lands beside the text
// gives the focus back with that old caret, and the first typed line became
// a second block under an empty first one. Dropping it lets the click place
// the caret into the new document itself. (A rebuilt editor has a new element,
// which no old selection can point into.)
import type { EditorView } from "@tiptap/pm/view";

export function forget_stale_selection(view: EditorView): void {
  if (view.hasFocus()) return;
  const selection = view.dom.ownerDocument.getSelection();
  if (selection === null || selection.rangeCount === 0) return;
  const anchor = selection.anchorNode;
  if (anchor !== null && (!anchor.isConnected || view.dom.contains(anchor))) selection.removeAllRanges();
}
