// The editor's extensions, in the order they are registered.
import type { Extensions } from "@tiptap/core";
import Highlight from "@tiptap/extension-highlight";
import Image from "@tiptap/extension-image";
import { Color, TextStyle } from "@tiptap/extension-text-style";
import { Placeholder } from "@tiptap/extensions";
import StarterKit from "@tiptap/starter-kit";
import { HushletNode } from "./hushletNode";

export function editor_extensions(placeholder: string): Extensions {
  return [
    StarterKit,
    HushletNode,
    TextStyle,
    Color,
    Image.configure({ inline: true, allowBase64: true }),
    Highlight.configure({ multicolor: true }),
    Placeholder.configure({ placeholder, emptyEditorClass: "is-editor-empty", emptyNodeClass: "is-empty" }),
  ];
}

/** Attributes of the editable content element. */
export const CONTENT_ATTRIBUTES = {
  spellcheck: "false",
  autocorrect: "off",
  autocapitalize: "off",
  class: "min-h-[500px] focus:outline-none",
};
