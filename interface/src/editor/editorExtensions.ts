// The editor's extensions, in the order they are registered.
import type { Extensions } from "@tiptap/core";
import Highlight from "@tiptap/extension-highlight";
import Image from "@tiptap/extension-image";
import { Color, TextStyle } from "@tiptap/extension-text-style";
import { Placeholder } from "@tiptap/extensions";
import StarterKit from "@tiptap/starter-kit";
import { HeldPlaces } from "./heldPlaces";
import { HushletNode } from "./hushletNode";
import { PastedTables } from "./pastedTables";

export function editor_extensions(placeholder: string): Extensions {
  return [
    // The starter set without what a note does not hold: its trailing empty
    // paragraph would rewrite a note ending in a heading, list or quote at the
    // first click and mark it changed; links would open the system's browser
    // on a click meant to place the caret and turn typed addresses into links;
    // underline is no mark of a note.
    StarterKit.configure({ trailingNode: false, link: false, underline: false }),
    HushletNode,
    TextStyle,
    Color,
    Image.configure({ inline: true, allowBase64: true }),
    Highlight.configure({ multicolor: true }),
    Placeholder.configure({ placeholder, emptyEditorClass: "is-editor-empty", emptyNodeClass: "is-empty" }),
    // Where a pasted, dropped or chosen picture goes once it is read.
    HeldPlaces,
    PastedTables,
  ];
}

/** Attributes of the editable content element. */
export const CONTENT_ATTRIBUTES = {
  spellcheck: "false",
  autocorrect: "off",
  autocapitalize: "off",
  class: "min-h-[500px] focus:outline-none",
};
