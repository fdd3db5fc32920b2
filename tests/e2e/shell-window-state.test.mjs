// The window comes back with the size and position it had at exit.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { makeHome, run, startApp, waitFor } from "./lib/harness.mjs";

test("window size and position are restored on the next start", async () => {
  const dirs = makeHome("window-state");
  const first = await startApp({ dirs });
  // Under a window manager the frame goes to the place asked for and the
  // window sits inside it, below its title bar.
  let placed;
  try {
    const id = await first.windowId();
    await run("xdotool", ["windowsize", id, "930", "710"]);
    await run("xdotool", ["windowmove", id, "140", "90"]);
    placed = await waitFor(async () => {
      const geometry = await first.windowGeometry();
      const inFrame = (at, wanted) => at >= wanted && at - wanted < 64;
      const done = geometry.width === 930 && geometry.height === 710 && inFrame(geometry.x, 140) && inFrame(geometry.y, 90);
      return done && geometry;
    }, { what: "the window to take its new size and place" });
  } finally {
    await first.close();
  }

  const file = path.join(dirs.config, "org.tolvenar.app", ".window-state.json");
  const saved = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.deepEqual(Object.keys(saved.main), [
    "width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen",
  ]);
  assert.equal(saved.main.width, 930);
  assert.equal(saved.main.height, 710);

  const second = await startApp({ dirs });
  try {
    const same = (geometry) => JSON.stringify(geometry) === JSON.stringify(placed);
    await waitFor(async () => same(await second.windowGeometry()), { what: "the saved size and place" }).catch(() => {});
    assert.deepEqual(await second.windowGeometry(), placed);
  } finally {
    await second.close();
  }
});
