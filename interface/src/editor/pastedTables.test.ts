import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { editor_extensions } from "./editorExtensions";

const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
});

/** Pastes markup with the editor's own paste, at the end of a note holding `content`. */
function pasted(html: string, content = "<p></p>") {
  const editor = new Editor({ extensions: editor_extensions("Write..."), content });
  editors.push(editor);
  editor.commands.focus("end");
  const event = new Event("paste", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "clipboardData", {
    value: { items: [], types: ["text/html"], getData: (type: string) => (type === "text/html" ? html : "") },
  });
  editor.view.dom.dispatchEvent(event);
  return editor.getHTML();
}

describe("a pasted table", () => {
  it.each([
    [
      "keeps each cell's text apart, a paragraph per cell",
      "<table><tbody><tr><td>表格一</td><td>表格二</td></tr><tr><td>三</td><td>四</td></tr></tbody></table>",
      "<p>表格一</p><p>表格二</p><p>三</p><p>四</p>",
    ],
    [
      "with its caption and header cells, as a spreadsheet copies it (white space between the cells)",
      "<meta charset='utf-8'><table>\n<caption>Plan</caption>\n<tr>\n<th>Day</th>\n<th>Task</th>\n</tr>\n<tr>\n<td>Mon</td>\n<td><b>Write</b> it</td>\n</tr>\n</table>",
      "<p>Plan</p><p>Day</p><p>Task</p><p>Mon</p><p><strong>Write</strong> it</p>",
    ],
    [
      "keeps the blocks a cell holds",
      "<table><tr><td><p>one</p><p>two</p></td><td><ul><li><p>item</p></li></ul></td></tr></table>",
      "<p>one</p><p>two</p><ul><li><p>item</p></li></ul>",
    ],
    ["of bare cells copied without their table", "<td>left</td><td>right</td>", "<p>left</p><p>right</p>"],
    [
      "between text keeps that text in its own lines",
      "<p>Before</p><table><tr><td>a</td><td>b</td></tr></table><p>After</p>",
      "<p>Before</p><p>a</p><p>b</p><p>After</p>",
    ],
  ])("%s", (_name, html, expected) => {
    expect(pasted(html)).toBe(expected);
  });

  it("pasted into a line splits it around the cells, and markup without a table pastes as before", () => {
    expect(pasted("<table><tr><td>a</td><td>b</td></tr></table>", "<p>Start</p>")).toBe("<p>Starta</p><p>b</p>");
    expect(pasted("<p>one <em>two</em></p>", "<p>Start</p>")).toBe("<p>Startone <em>two</em></p>");
  });
});
