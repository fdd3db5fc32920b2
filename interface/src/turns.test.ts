import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { take_turn, Turns, useLifeTurns } from "./turns";

describe("turns", () => {
  it("a turn in values read is current exactly while they are as they were when it was taken", () => {
    const scope = { key: 1, path: "/a", locked: true };
    const turn = take_turn(() => [scope.key, scope.path, scope.locked]);
    expect(turn()).toBe(true);
    scope.locked = false;
    expect(turn()).toBe(false);
    scope.locked = true;
    // A scope whose values can come back needs one that never does (a count).
    expect(turn()).toBe(true);
    scope.key = 2;
    expect(turn()).toBe(false);
  });

  it("a pass ends the turns taken before it, not the ones taken after", () => {
    const turns = new Turns();
    const before = turns.take();
    turns.pass();
    const after = turns.take();
    expect([before(), after()]).toEqual([false, true]);
    turns.pass();
    expect(after()).toBe(false);
  });

  it("a component's life turns pass when it goes, and are the same object across renders", () => {
    const hook = renderHook(() => useLifeTurns());
    const first = hook.result.current;
    const asked = first.take();
    hook.rerender();
    expect(hook.result.current).toBe(first);
    expect(asked()).toBe(true);
    hook.unmount();
    expect(asked()).toBe(false);
  });
});
