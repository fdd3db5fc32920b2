// The sealed-secret node: an inline, indivisible element that shows its cover
// text and carries the sealed secret. In a note's HTML it is a span of class
// "hushlet-mark" with the cover in data-cover and the sealed text in data-secret.
import { mergeAttributes, Node } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import type { HushletAttributes } from "./dialogTypes";

export const HUSHLET_NODE = "hushletNode";

export interface HushletNodeOptions {
  HTMLAttributes: Record<string, unknown>;
}

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    hushletNode: {
      /** Puts one sealed node in place of the selection. */
      setHushletNode: (attributes: HushletAttributes) => ReturnType;
    };
  }
}

export const HushletNode = Node.create<HushletNodeOptions>({
  name: HUSHLET_NODE,
  group: "inline",
  inline: true,
  atom: true,

  addOptions() {
    return { HTMLAttributes: {} };
  },

  addAttributes() {
    return {
      coverText: {
        default: "",
        parseHTML: (element) => element.getAttribute("data-cover") ?? "",
        renderHTML: (attributes) => ({ "data-cover": attributes.coverText }),
      },
      encryptedSecret: {
        default: "",
        parseHTML: (element) => element.getAttribute("data-secret") ?? "",
        renderHTML: (attributes) => ({ "data-secret": attributes.encryptedSecret }),
      },
    };
  },

  // The span's own text is ignored: the node has no content to parse into.
  parseHTML() {
    return [{ tag: "span.hushlet-mark" }];
  },

  renderHTML({ node, HTMLAttributes }) {
    return [
      "span",
      mergeAttributes(this.options.HTMLAttributes, HTMLAttributes, {
        class: "hushlet-mark",
        "data-type": HUSHLET_NODE,
        contenteditable: "false",
      }),
      String(node.attrs.coverText),
    ];
  },

  // A sealed passage adds nothing to the text of a block or a selection.
  renderText() {
    return "";
  },

  addCommands() {
    return {
      setHushletNode:
        (attributes) =>
        ({ commands }) =>
          commands.insertContent({
            type: this.name,
            attrs: { coverText: attributes.coverText, encryptedSecret: attributes.encryptedSecret },
          }),
    };
  },
});

/**
 * The sealed node at a document position: an enclosing one from the innermost
 * outward, else the node right after the position, else the one right before.
 */
export function hushlet_at(doc: ProseMirrorNode, position: number): ProseMirrorNode | null {
  const resolved = doc.resolve(Math.max(0, Math.min(position, doc.content.size)));
  for (let depth = resolved.depth; depth > 0; depth -= 1) {
    if (resolved.node(depth).type.name === HUSHLET_NODE) return resolved.node(depth);
  }
  if (resolved.nodeAfter?.type.name === HUSHLET_NODE) return resolved.nodeAfter;
  if (resolved.nodeBefore?.type.name === HUSHLET_NODE) return resolved.nodeBefore;
  return null;
}
