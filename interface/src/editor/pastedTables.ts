// A note has no tables. The parser takes an element it has no rule for as
// inline unless it is one of the known block elements, and rows and cells
// are not among them: the cells of a pasted table ran together into one line
// (and the white space between rows became empty lines). Before pasted or
// dropped markup is read, every row and cell becomes a plain block, so each
// cell keeps its text apart (in a paragraph, or in the blocks it holds); the
// rows and columns themselves are not kept.
import { Extension } from "@tiptap/core";
import { DOMParser, type ParseOptions, type Schema, type Slice } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";

const TABLE_PARTS = "caption, thead, tbody, tfoot, tr, td, th";

/** Makes every row and cell under `root` a plain block (the markup is the editor's own copy). */
export function cells_apart(root: Node): void {
  if (!(root instanceof Element || root instanceof DocumentFragment)) return;
  for (const part of Array.from(root.querySelectorAll(TABLE_PARTS))) {
    const block = part.ownerDocument.createElement("div");
    block.append(...Array.from(part.childNodes));
    part.replaceWith(block);
  }
}

class CellsApartParser extends DOMParser {
  parseSlice(dom: Node, options?: ParseOptions): Slice {
    cells_apart(dom);
    return super.parseSlice(dom, options);
  }
}

const clipboard_parser = (schema: Schema) => new CellsApartParser(schema, DOMParser.fromSchema(schema).rules);

export const PastedTables = Extension.create({
  name: "pastedTables",
  addProseMirrorPlugins() {
    const clipboardParser = clipboard_parser(this.editor.schema);
    return [new Plugin({ key: new PluginKey("pastedTables"), props: { clipboardParser } })];
  },
});
