// A picture copied to the system clipboard and pasted into a note with real
// keys is kept in the note itself: the web view hands it over under a
// page-local address (blob:), which is gone once the process ends, so the
// note must hold it as a data URL. After a save and a restart the vault, read
// back, holds the picture and the note shows it.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { png, putOnClipboard } from "./lib/clipboard.mjs";
import { makeHome, startApp, waitFor } from "./lib/harness.mjs";
import {
  createSpace,
  EDITOR,
  editorHtml,
  loadVaultWithTool,
  middleOf,
  pictureSources,
  pointerClick,
  saveWithKeys,
  unlockSpace,
} from "./lib/notes.mjs";

const PASSWORD = "picture password 5";

test("a clipboard picture pasted with Ctrl+V is saved as a data URL and shows after a restart", async (t) => {
  const dirs = makeHome("interface-pasted-picture");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const picture = path.join(dirs.home, "picture.png");
  fs.writeFileSync(picture, png(3, 2));

  let app = await startApp({ dirs });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);
  await pointerClick(app, await middleOf(app, EDITOR));
  await app.type("Picture below");
  await app.key("Return");

  // The picture on the system clipboard, as an image viewer puts it there.
  await putOnClipboard(t, picture, "image/png");
  await app.key("ctrl+v");
  await waitFor(async () => (await pictureSources(app)).length === 1, { what: "the pasted picture" }).catch(
    async (error) => assert.fail(`${error.message}: ${await editorHtml(app)}`),
  );
  // The page-local address never reaches the note, not even for a moment.
  const [source] = await pictureSources(app);
  assert.match(source, /^data:image\/png;base64,/);

  await saveWithKeys(app);
  const [saved] = await loadVaultWithTool(vault, PASSWORD);
  assert.match(saved.content, /<img src="data:image\/png;base64,[^"]+"/);
  assert.doesNotMatch(saved.content, /blob:/);
  await app.close();

  app = await startApp({ dirs });
  await unlockSpace(app, PASSWORD);
  await waitFor(
    () =>
      app.evaluate(
        `const img = document.querySelector(${JSON.stringify(EDITOR)} + " img[src]");
         return img !== null && img.complete && img.naturalWidth === 3 && img.naturalHeight === 2;`,
      ),
    { what: "the picture shown after the restart" },
  );
  assert.deepEqual(await pictureSources(app), [source]);
  await app.screenshot("pasted-picture-after-restart");
});
