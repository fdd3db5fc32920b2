// The idle lock in the real window: with one minute chosen and no input, the
// unlocked space locks itself about a minute after the last activity.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeHome, startApp, waitFor } from "./lib/harness.mjs";
import { clickButton, pageText, waitForUnlockScreen } from "./lib/interface.mjs";
import { createSpace } from "./lib/notes.mjs";

const PASSWORD = "idle password";

async function chooseOption(app, label) {
  const option = await waitFor(
    async () => {
      for (const candidate of await app.session.findElements("option")) {
        if ((await candidate.text()).trim() === label) return candidate;
      }
      return null;
    },
    { what: `the choice ${label}` },
  );
  await option.click();
}

test("with auto-lock at one minute the space locks itself after about a minute without input", async (t) => {
  const dirs = makeHome("interface-autolock");
  const app = await startApp({ dirs });
  t.after(() => app.close());

  await createSpace(app, PASSWORD);

  await clickButton(app, "Settings");
  await chooseOption(app, "1 Minute");
  await clickButton(app, "Done");
  // That click is the last recorded activity.
  const lastActivity = Date.now();
  assert.equal(await app.evaluate("return localStorage.getItem('tolvenar-autolock-time')"), "1");

  await waitFor(async () => !(await pageText(app)).includes("Untitled Note"), {
    what: "the idle lock",
    timeoutMs: 90_000,
  });
  const seconds = (Date.now() - lastActivity) / 1000;
  await waitForUnlockScreen(app, { create: false });
  assert.ok(seconds >= 58 && seconds <= 70, `locked after ${seconds.toFixed(1)} s`);
});
