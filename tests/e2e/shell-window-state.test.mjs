// The window comes back with the size and position it had at exit.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { makeHome, run, startApp, waitFor } from "./lib/harness.mjs";

test("window size and position are restored on the next start", async () => {
  const dirs = makeHome("window-state");
  const first = await startApp({ dirs });
  try {
    const id = await first.windowId();
    await run("xdotool", ["windowsize", id, "930", "710"]);
    await run("xdotool", ["windowmove", id, "140", "90"]);
    await waitFor(async () => {
      const geometry = await first.windowGeometry();
      return geometry.width === 930 && geometry.height === 710 && geometry.x === 140 && geometry.y === 90;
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
    const geometry = await second.windowGeometry();
    assert.deepEqual(geometry, { x: 140, y: 90, width: 930, height: 710 });
  } finally {
    await second.close();
  }
});
