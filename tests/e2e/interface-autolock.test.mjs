// The idle lock in the real window: with one minute chosen and no input, the
// unlocked space locks itself about a minute after the last activity.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeHome, startApp, waitFor } from "./lib/harness.mjs";
import { clickButton, fill, pageText, waitForText, waitForUnlockScreen } from "./lib/interface.mjs";

const PASSWORD = "idle password";

test("with auto-lock at one minute the space locks itself after about a minute without input", async (t) => {
  const dirs = makeHome("interface-autolock");
  const app = await startApp({ dirs });
  t.after(() => app.close());

  await waitForUnlockScreen(app, { create: true });
  await app.evaluate("localStorage.setItem('tolvenar-autolock-time', '1'); location.reload();");
  await waitForUnlockScreen(app, { create: true });

  await fill(app, "Space password...", PASSWORD);
  await fill(app, "Confirm password...", PASSWORD);
  await clickButton(app, "Create Space");
  // The click is the last recorded activity.
  const lastActivity = Date.now();
  await waitForText(app, "Untitled Note");

  await waitFor(async () => !(await pageText(app)).includes("Untitled Note"), {
    what: "the idle lock",
    timeoutMs: 90_000,
  });
  const seconds = (Date.now() - lastActivity) / 1000;
  await waitForUnlockScreen(app, { create: false });
  assert.ok(seconds >= 58 && seconds <= 70, `locked after ${seconds.toFixed(1)} s`);
});
