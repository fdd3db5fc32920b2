// Turns the editor's changes into reports to App: one report after each pause
// of 500 ms, only when the document differs from what App last received.
// A keystroke only marks the document changed; the HTML is produced when the
// report is made, so typing into a large note stays cheap.
import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";

export const REPORT_DELAY_MS = 500;

export type Report = (id: string, html: string, title: string) => void;

/**
 * The title carried by a change: the first block's text without surrounding
 * blanks, or the untitled text when that block holds no text at all. Blanks
 * only give an empty title, for which App derives one from the HTML.
 */
export function first_block_title(doc: ProseMirrorNode, untitled: string): string {
  const text = doc.firstChild?.textContent ?? "";
  return text === "" ? untitled : text.trim();
}

export class ChangeReporter {
  private editor: Editor | null = null;
  private noteId = "";
  // The document as last loaded or reported; documents are immutable, so
  // keeping the node is enough to compare against it later.
  private baseline: ProseMirrorNode | null = null;
  private changed = false;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly report: Report,
    private readonly untitled: () => string,
  ) {}

  /** The editor now shows this note as loaded: nothing is pending. */
  loaded(editor: Editor, noteId: string): void {
    this.stop_timer();
    this.editor = editor;
    this.noteId = noteId;
    this.baseline = editor.state.doc;
    this.changed = false;
  }

  /** A change of the document: restarts the pause. */
  document_changed(): void {
    this.changed = true;
    this.stop_timer();
    this.timer = setTimeout(() => this.deliver(), REPORT_DELAY_MS);
  }

  /** Delivers a pending change at once, if there is one. */
  deliver(): void {
    this.stop_timer();
    const editor = this.editor;
    if (!this.changed || editor === null || editor.isDestroyed) return;
    this.changed = false;
    const doc = editor.state.doc;
    if (this.baseline !== null && doc.eq(this.baseline)) return;
    this.baseline = doc;
    this.report(this.noteId, editor.getHTML(), first_block_title(doc, this.untitled()));
  }

  /** Delivers what is pending and lets go of the editor. */
  detach(): void {
    this.deliver();
    this.editor = null;
  }

  private stop_timer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
