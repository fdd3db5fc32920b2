// The application's editor extensions as a bare page registers them: the
// same tiptap packages and options, in the same order, without the sealed
// passage node (the application's own code; the generated spaces hold none).
import Highlight from "@tiptap/extension-highlight";
import Image from "@tiptap/extension-image";
import { Color, TextStyle } from "@tiptap/extension-text-style";
import { Placeholder } from "@tiptap/extensions";
import StarterKit from "@tiptap/starter-kit";

export const extensions = [
  StarterKit.configure({ trailingNode: false, link: false, underline: false }),
  TextStyle,
  Color,
  Image.configure({ inline: true, allowBase64: true }),
  Highlight.configure({ multicolor: true }),
  Placeholder.configure({ placeholder: "Write...", emptyEditorClass: "is-editor-empty", emptyNodeClass: "is-empty" }),
];
