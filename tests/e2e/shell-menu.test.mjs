// The menu bar, driven with real key presses (F10 opens it, the arrows walk
// it) under the window manager: Maximize, Full Screen and Hide act on the
// window, and About sits under Help.
import { test } from "node:test";
import assert from "node:assert/strict";
import { run, sleep, startApp, waitFor } from "./lib/harness.mjs";

// Menus from the left: the product's, File, Edit, View, Window, Help.
const MENU = { product: 0, view: 3, window: 4, help: 5 };

/** Opens the menu bar, walks to a menu and activates its item (1 = first). */
async function choose(app, menu, item) {
  const keys = ["F10", ...Array(MENU[menu]).fill("Right"), ...Array(item).fill("Down"), "Return"];
  for (const key of keys) {
    await app.key(key);
    await sleep(120);
  }
}

/** The window manager's view of the window: its _NET_WM_STATE atoms and its WM_STATE. */
async function windowState(id) {
  const { stdout } = await run("xprop", ["-id", id, "_NET_WM_STATE", "WM_STATE"]);
  return stdout;
}

const withoutWindowManager = process.env.TOLVENAR_E2E_WM === "none" && "the window states need a window manager";

test("Maximize, Full Screen and Hide act on the window; About is under Help", { skip: withoutWindowManager }, async (t) => {
  const app = await startApp();
  t.after(() => app.close());
  await waitFor(() => app.evaluate("return document.getElementById('root').childElementCount > 0"), {
    what: "the interface to mount",
  });
  const screen = { width: 1920, height: 1080 };
  const before = await app.windowGeometry();
  // Taken while the window is visible: a hidden window is not found by search.
  const id = await app.windowId();
  const waitForState = (wanted, what) => waitFor(async () => wanted(await windowState(id)), { what, timeoutMs: 5000 });

  await choose(app, "window", 2);
  await waitForState((state) => /MAXIMIZED_VERT/.test(state) && /MAXIMIZED_HORZ/.test(state), "maximized");
  await waitFor(async () => (await app.windowGeometry()).width === screen.width, { what: "the full screen width" });
  await choose(app, "window", 2);
  await waitForState((state) => !/MAXIMIZED/.test(state), "no longer maximized");
  await waitFor(async () => (await app.windowGeometry()).width === before.width, { what: "the earlier width" });

  await choose(app, "view", 1);
  await waitForState((state) => /FULLSCREEN/.test(state), "full screen");
  const full = await app.windowGeometry();
  assert.deepEqual(full, { x: 0, y: 0, ...screen });
  await choose(app, "view", 1);
  await waitForState((state) => !/FULLSCREEN/.test(state), "no longer full screen");

  await choose(app, "help", 1);
  const about = await app.findWindow("About Tolvenar");
  await app.screenshotScreen("shell-menu-about");
  await app.key("Escape", about);
  await waitFor(async () => (await run("xdotool", ["search", "--onlyvisible", "--name", "About Tolvenar"])).stdout === "", {
    what: "the About box to close",
  });

  await choose(app, "product", 1);
  await waitForState((state) => /HIDDEN/.test(state) && /window state: Iconic/.test(state), "hidden");
  assert.ok(app.running(), "hiding leaves the application running");
});
