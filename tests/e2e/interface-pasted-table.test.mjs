// A table copied from another program (a web page, a spreadsheet) and pasted
// with Ctrl+V into a note, which holds no tables: every cell keeps its text
// apart, a line of its own, in the window and in the saved vault.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { putOnClipboard } from "./lib/clipboard.mjs";
import { makeHome, startApp, waitFor } from "./lib/harness.mjs";
import {
  createSpace,
  EDITOR,
  editorBlocks,
  loadVaultWithTool,
  middleOf,
  pointerClick,
  saveWithKeys,
} from "./lib/notes.mjs";

const PASSWORD = "table password 8";
const TABLE =
  "<meta charset='utf-8'><table border=1>\n<tbody>\n<tr>\n<td>表格一</td>\n<td>表格二</td>\n</tr>\n" +
  "<tr>\n<td>third cell</td>\n<td><b>fourth</b> cell</td>\n</tr>\n</tbody>\n</table>";

test("a table pasted with Ctrl+V keeps the text of each cell apart", async (t) => {
  const dirs = makeHome("interface-pasted-table");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const markup = path.join(dirs.home, "table.html");
  fs.writeFileSync(markup, TABLE);

  const app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);
  await pointerClick(app, await middleOf(app, EDITOR));
  await app.type("Cells");
  await app.key("Return");

  // The table on the system clipboard as markup, as a browser puts it there.
  await putOnClipboard(t, markup, "text/html");
  await app.key("ctrl+v");
  const cells = ["Cells", "表格一", "表格二", "third cell", "fourth cell"];
  await waitFor(async () => (await editorBlocks(app)).length >= cells.length, { what: "the pasted table" }).catch(
    async (error) => assert.fail(`${error.message}: ${JSON.stringify(await editorBlocks(app))}`),
  );
  assert.deepEqual(await editorBlocks(app), cells);

  await saveWithKeys(app);
  const [saved] = await loadVaultWithTool(vault, PASSWORD);
  assert.equal(
    saved.content,
    "<p>Cells</p><p>表格一</p><p>表格二</p><p>third cell</p><p><strong>fourth</strong> cell</p>",
  );
});
