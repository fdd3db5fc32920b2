// Content that reaches a note only after a read: a pasted picture, pasted or
// dropped markup holding page-local pictures, and the file chosen through
// Insert Image. Each holds its place in the note when it starts (the caret or
// selection at Ctrl+V, the drop point, the selection Insert Image was pressed
// over) and lands there when its read completes, if its note is still open;
// whatever the user selects or types meanwhile stays as it is.
import type { Editor } from "@tiptap/core";
import { type Node, type Schema, Slice } from "@tiptap/pm/model";
import { type EditorState, TextSelection } from "@tiptap/pm/state";
import type { EditorProps, EditorView } from "@tiptap/pm/view";
import { carry_places, hold_place, land_at_place, release_place } from "./heldPlaces";
import { first_pasted_image, read_data_url } from "./imageFiles";
import { holds_page_local_pictures, with_pictures_read } from "./pastedPictures";
import type { Turn } from "../turns";

interface Pending {
  id: number;
  /** Taken in the note open when the content started. */
  isOpen: Turn;
}

/** What lands, made in the schema of the editor it lands in (an editor built again has its own). */
type Content = (schema: Schema) => Node | Slice;

const image =
  (src: string): Content =>
  (schema) =>
    schema.nodes.image.create({ src });

const markup =
  (slice: Slice): Content =>
  (schema) => {
    const first = slice.content.firstChild;
    return first === null || first.type.schema === schema ? slice : Slice.fromJSON(schema, slice.toJSON());
  };

/**
 * Takes in a selection the user has made that the editor has not read yet.
 * The web view tells of a selection change only a moment after it, and a
 * busy page (a picture being read) makes that moment long; content landing
 * meanwhile would put the editor's older selection back over the user's.
 */
function take_in_page_selection(view: EditorView): void {
  const selection = view.dom.ownerDocument.getSelection();
  const { anchorNode, focusNode } = selection ?? {};
  if (!view.hasFocus() || !selection || !anchorNode || !focusNode) return;
  if (!view.dom.contains(anchorNode) || !view.dom.contains(focusNode)) return;
  const { state } = view;
  let anchor: number, head: number;
  try {
    anchor = view.posAtDOM(anchorNode, selection.anchorOffset);
    head = view.posAtDOM(focusNode, selection.focusOffset);
  } catch {
    return; // a point the editor cannot map: its own selection stands
  }
  if (state.selection.anchor === anchor && state.selection.head === head) return;
  view.dispatch(state.tr.setSelection(TextSelection.between(state.doc.resolve(anchor), state.doc.resolve(head))));
}

const hold = (view: EditorView, tr = view.state.tr): number => {
  const id = hold_place(tr);
  view.dispatch(tr);
  return id;
};

export class DelayedInserts {
  private editor: Editor | null = null;
  // What an editor built again for the same note takes over.
  private left: EditorState | null = null;
  // The place of the last paste event, until the editor's paste hook takes
  // it: the web view may hand a picture over only after a moment in which
  // the user has already clicked elsewhere.
  private paste: { event: Event; id: number } | null = null;
  private imageChoice: Pending | null = null;

  /** `openNote` takes a turn in the note open at the time of the call. */
  constructor(private readonly openNote: () => Turn) {}

  /** The editor now shows the note; places held in its previous build carry over. */
  attach(editor: Editor): void {
    this.editor = editor;
    const left = this.left;
    this.left = null;
    if (left) editor.view.dispatch(carry_places(left, editor.state.tr));
  }

  detach(): void {
    this.left = this.editor?.state ?? null;
    this.editor = null;
  }

  /** The editor's paste and drop hooks. */
  readonly editor_props: EditorProps = {
    handleDOMEvents: {
      paste: (view, event) => {
        this.forget_paste(view);
        this.paste = { event, id: hold(view) };
        return false;
      },
    },
    handlePaste: (view, event, slice) => {
      const claim = (): Pending => {
        const id = this.paste?.event === event ? this.paste.id : hold(view);
        this.paste = null;
        return { id, isOpen: this.openNote() };
      };
      const items = event.clipboardData?.items;
      const file = items && items.length > 0 ? first_pasted_image(items) : null;
      if (file) {
        this.land_when_read(read_data_url(file).then(image), claim());
        return true;
      }
      // The web view pastes a copied picture as markup under a page-local address.
      if (holds_page_local_pictures(slice)) {
        this.land_when_read(with_pictures_read(slice).then(markup), claim(), "paste");
        return true;
      }
      // An empty paste is the editor's cue to let the web view paste into a
      // hidden element; what it caught comes back here a moment later.
      if (slice.size > 0) this.forget_paste(view);
      return false;
    },
    handleDrop: (view, event, slice, moved) => {
      if (moved || !holds_page_local_pictures(slice)) return false;
      const at = view.posAtCoords({ left: event.clientX, top: event.clientY });
      const tr = view.state.tr;
      if (at) tr.setSelection(TextSelection.near(tr.doc.resolve(at.pos)));
      const id = hold(view, tr);
      view.focus();
      this.land_when_read(with_pictures_read(slice).then(markup), { id, isOpen: this.openNote() }, "drop");
      return true;
    },
  };

  /** Insert Image was pressed: the chosen file goes in place of the selection of this moment. */
  image_choice_opened(): void {
    const view = this.editor?.view;
    if (!view) return;
    if (this.imageChoice) view.dispatch(release_place(view.state.tr, this.imageChoice.id));
    this.imageChoice = { id: hold(view), isOpen: this.openNote() };
  }

  /** The image chooser answered (no file when nothing was chosen). */
  image_chosen(file: File | undefined): void {
    const view = this.editor?.view;
    if (!view) return;
    const choice = this.imageChoice ?? { id: hold(view), isOpen: this.openNote() };
    this.imageChoice = null;
    if (file) this.land_when_read(read_data_url(file).then(image), choice, undefined, true);
    else view.dispatch(release_place(view.state.tr, choice.id));
  }

  private forget_paste(view: EditorView): void {
    if (this.paste) view.dispatch(release_place(view.state.tr, this.paste.id));
    this.paste = null;
  }

  private land_when_read(read: Promise<Content>, pending: Pending, uiEvent?: "paste" | "drop", focus = false) {
    const current = () => {
      const editor = this.editor;
      return editor && !editor.isDestroyed && pending.isOpen() ? editor.view : null;
    };
    read.then(
      (content) => {
        const view = current();
        if (view) take_in_page_selection(view);
        const tr = view && land_at_place(view.state, pending.id, content(view.state.schema));
        if (!view || !tr) return;
        if (focus) view.focus();
        if (uiEvent) tr.setMeta("paste", true).setMeta("uiEvent", uiEvent);
        view.dispatch(tr);
      },
      () => {
        const view = current();
        if (view) view.dispatch(release_place(view.state.tr, pending.id));
      },
    );
  }
}
