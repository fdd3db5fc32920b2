import { act, fireEvent, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { callsOf, deferred, on } from "../test/fakeBridge";
import { useAutoLock } from "./useAutoLock";
import { useSpaceSession } from "./useSpaceSession";

const PATH = "/home/user/Documents/Tolvenar.hvault";
const NOTES = [
  { id: "1", title: "One", content: "<p>One</p>" },
  { id: "2", title: "Two", content: "<p>Two</p>" },
];
const MINUTE = 60_000;

function useLockingSession() {
  const session = useSpaceSession();
  useAutoLock({
    autoLockRef: session.autoLockRef,
    forceLock: session.forceLock,
    flushPendingEdits: session.flushPendingEdits,
    saveBeforeLeaving: session.saveBeforeLeaving,
    takeUnlockTurn: session.takeUnlockTurn,
  });
  return session;
}

/** A session unlocked at the mount time, with the given stored idle minutes. */
async function unlockedSession(stored: string | null = "1") {
  if (stored !== null) localStorage.setItem("tolvenar-autolock-time", stored);
  on("load_vault", () => JSON.stringify(NOTES));
  on("save_vault", () => true);
  on("plugin:dialog|message", () => null);
  const hook = renderHook(() => useLockingSession());
  act(() => hook.result.current.store.update({ vaultPath: PATH, isReady: true, isLoading: false }));
  await act(async () => void (await hook.result.current.onUnlock("secret")));
  return hook;
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const activity = (type: "mousemove" | "keydown" | "click") => fireEvent(document.body, new Event(type, { bubbles: true }));

beforeEach(() => {
  vi.useFakeTimers();
});

describe("idle limit", () => {
  it.each([
    ["nothing stored", null, 5],
    ["an empty value", "", 5],
    ["1", "1", 1],
    ["15", "15", 15],
    ["0 (never)", "0", null],
    ["a value that is not a number", "soon", null],
  ])("with %s the space locks after %s minutes", async (_case, stored, minutes) => {
    const { result } = await unlockedSession(stored);
    if (minutes === null) {
      await advance(60 * MINUTE);
      expect(result.current.state.isLocked).toBe(false);
      return;
    }
    await advance(minutes * MINUTE - 1000);
    expect(result.current.state.isLocked).toBe(false);
    await advance(2000);
    expect(result.current.state.isLocked).toBe(true);
    expect(callsOf("save_vault")).toHaveLength(0);
  });

  it("counts from the last recorded activity, recording at most once a second", async () => {
    const { result } = await unlockedSession("1");
    await advance(50_000);
    activity("mousemove");
    await advance(900);
    // Less than a second after the recording: ignored, so the idle time runs from 50 s.
    activity("click");
    await advance(58_000);
    expect(result.current.state.isLocked).toBe(false);
    // The check at 110 s finds a full minute since the recording at 50 s.
    await advance(1_200);
    expect(result.current.state.isLocked).toBe(true);
  });

  it("starts counting again at the first activity after the next unlock", async () => {
    const { result } = await unlockedSession("1");
    await advance(MINUTE + 2000);
    expect(result.current.state.isLocked).toBe(true);

    await act(async () => void (await result.current.onUnlock("secret")));
    await advance(10 * MINUTE);
    expect(result.current.state.isLocked).toBe(false);
    activity("keydown");
    await advance(MINUTE - 2000);
    expect(result.current.state.isLocked).toBe(false);
    await advance(4000);
    expect(result.current.state.isLocked).toBe(true);
  });
});

describe("unsaved changes", () => {
  it("are written to the space file before the lock, an unreported edit included", async () => {
    const { result } = await unlockedSession("1");
    act(() => result.current.onContentChange("1", "<p>Changed</p>", "Changed"));
    let pending = true;
    result.current.pendingEdits.register(() => {
      if (pending) result.current.onContentChange("2", "<p>Late</p>", "Late");
      pending = false;
    });
    await advance(MINUTE + 2000);

    expect(callsOf("save_vault")).toEqual([
      {
        filename: PATH,
        password: "secret",
        content: JSON.stringify([
          { id: "1", title: "Changed", content: "<p>Changed</p>" },
          { id: "2", title: "Late", content: "<p>Late</p>" },
        ]),
      },
    ]);
    expect(console.log).toHaveBeenCalledWith("🔒 [Auto-Lock] 检测到未保存数据，正在安全落盘...");
    expect(result.current.state.isLocked).toBe(true);
    expect(result.current.state.unsavedDocIds.size).toBe(0);
  });

  it("lock only the unlock that went idle: a lock and a fresh unlock during the save keep the new edits", async () => {
    const { result } = await unlockedSession("1");
    const written = deferred<boolean>();
    on("save_vault", () => written.promise);
    act(() => result.current.onContentChange("1", "<p>Changed</p>", "Changed"));
    await advance(MINUTE + 2000);
    expect(callsOf("save_vault")).toHaveLength(1);

    act(() => result.current.forceLock());
    on("save_vault", () => true);
    await act(async () => void (await result.current.onUnlock("secret")));
    act(() => result.current.onContentChange("2", "<p>Typed since</p>", "Typed since"));
    await act(async () => written.resolve(true));

    expect(result.current.state.isLocked).toBe(false);
    expect(result.current.state.documents.map((note) => note.content)).toContain("<p>Typed since</p>");
  });

  it("keep the space unlocked and marked when the save fails, and the next try comes one idle period after the message closes", async () => {
    const { result } = await unlockedSession("1");
    on("save_vault", () => {
      throw "Failed to save vault: No space left on device (os error 28)";
    });
    const message = deferred<null>();
    on("plugin:dialog|message", () => message.promise);
    act(() => result.current.onContentChange("1", "<p>Changed</p>", "Changed"));

    await advance(MINUTE + 2000);
    expect(callsOf("save_vault")).toHaveLength(1);
    expect(callsOf("plugin:dialog|message")).toEqual([
      {
        message:
          "Critical Error: Failed to auto-save your notes before locking. The Auto-Lock has been aborted to prevent data loss. Please save manually!",
        title: "Tolvenar - Auto-Save Failed",
        kind: "error",
      },
    ]);
    expect(console.error).toHaveBeenCalledWith(
      "🚨 [Auto-Lock] 自动保存失败！",
      "Failed to save vault: No space left on device (os error 28)",
    );

    // The message stays open a long time: no check acts meanwhile.
    await advance(30 * MINUTE);
    expect(callsOf("save_vault")).toHaveLength(1);
    expect(callsOf("plugin:dialog|message")).toHaveLength(1);
    await act(async () => message.resolve(null));
    expect(result.current.state.isLocked).toBe(false);
    expect([...result.current.state.unsavedDocIds]).toEqual(["1"]);

    on("save_vault", () => true);
    await advance(MINUTE - 2000);
    expect(callsOf("save_vault")).toHaveLength(1);
    await advance(4000);
    expect(callsOf("save_vault")).toHaveLength(2);
    expect(result.current.state.isLocked).toBe(true);
  });
});
