// New Note hands the keyboard to the editor: the first keys typed after a
// click on it are the new note's title, and Space or Enter make no further
// notes. The pointer and the keys are real (xdotool): WebDriver would focus
// the element it types into itself and hide where the focus stood.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeHome, startApp, sleep, waitFor } from "./lib/harness.mjs";
import { buttonMiddle, createSpace, EDITOR, noteRows, pointerClick } from "./lib/notes.mjs";

const PASSWORD = "new note password 2";

const blocks = (app) =>
  app.evaluate(`return [...document.querySelector(${JSON.stringify(EDITOR)}).children].map((block) => block.textContent)`);

async function clickNewNote(app) {
  await pointerClick(app, await buttonMiddle(app, "New Note"));
}

test("after New Note, typed keys go to the new note's first line and Space and Enter make no other note", async (t) => {
  const app = await startApp({ dirs: makeHome("interface-new-note") });
  t.after(() => app.close());
  await createSpace(app, PASSWORD);
  assert.equal((await noteRows(app)).length, 1);

  for (const [round, title] of [
    [1, "Plan"],
    [2, "Second"],
  ]) {
    await clickNewNote(app);
    await app.type(title);
    await app.key(["space", "Return"]);
    await waitFor(async () => (await noteRows(app))[0]?.title === title, { what: `the title ${title}` }).catch(
      async (error) => assert.fail(`${error.message}: ${JSON.stringify(await noteRows(app))}`),
    );
    // Past the editor's report delay: nothing else comes.
    await sleep(800);
    const rows = await noteRows(app);
    assert.deepEqual(
      rows.map((row) => row.title),
      [title, ...(round === 2 ? ["Plan"] : []), "Untitled Note"],
    );
    assert.equal(rows[0].active, true);
    assert.deepEqual(await blocks(app), [`${title} `, ""]);
  }
});
