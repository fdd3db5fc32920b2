import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { callsOf, deferred, on } from "../test/fakeBridge";
import { install_translator } from "../i18n/translator";
import { switchToOpenedPath } from "../startup/switchToOpenedPath";
import { useSpaceSession } from "./useSpaceSession";

const PATH = "/home/user/Documents/Tolvenar.hvault";
const NOTES = [
  { id: "1", title: "One", content: "<p>One</p>", pinned: true },
  { id: "2", title: "Two", content: "<p>Two</p>" },
];

async function unlockedSession(notes: unknown[] = NOTES) {
  on("load_vault", () => JSON.stringify(notes));
  on("save_vault", () => true);
  const hook = renderHook(() => useSpaceSession());
  act(() => hook.result.current.store.update({ vaultPath: PATH, isReady: true, isLoading: false }));
  await act(async () => void (await hook.result.current.onUnlock("secret")));
  return hook;
}

const written = () => callsOf("save_vault").map((call) => JSON.parse(String(call.content)));

describe("note handlers", () => {
  it("a content change replaces content and title, keeps unknown fields in place and marks the note", async () => {
    const { result } = await unlockedSession();
    act(() => result.current.onContentChange("1", "<p>Changed</p>", "Changed"));
    act(() => result.current.onUpdateDocHash("1", "ab12"));
    const [first, second] = result.current.state.documents;
    expect(Object.entries(first)).toEqual([
      ["id", "1"],
      ["title", "Changed"],
      ["content", "<p>Changed</p>"],
      ["pinned", true],
      ["hushletKeyHash", "ab12"],
    ]);
    expect(second).toEqual(NOTES[1]);
    expect([...result.current.state.unsavedDocIds]).toEqual(["1"]);
  });

  it.each([
    ["<p>   </p><p>A sentence of twenty-five.</p>", "A sentence of t..."],
    ["<p> </p><p>Short &amp; sweet</p>", "Short &amp; swe..."],
    ["<p> </p><p><br></p>", "Untitled Note"],
    ["<p> </p><p>Fifteen chars!!</p>", "Fifteen chars!!"],
  ])("an empty title is derived from the HTML %j", async (html, expected) => {
    const { result } = await unlockedSession();
    act(() => result.current.onContentChange("2", html, ""));
    expect(result.current.state.documents[1].title).toBe(expected);
  });

  it("a content change after the lock has no effect", async () => {
    const { result } = await unlockedSession();
    act(() => result.current.forceLock());
    act(() => result.current.onContentChange("1", "<p>late</p>", "late"));
    expect(result.current.state.documents).toEqual([]);
    expect(result.current.state.unsavedDocIds.size).toBe(0);
  });

  it("remembers a note key for the active note and forgets it on an empty key and on lock", async () => {
    const { result } = await unlockedSession();
    act(() => result.current.onSetSessionHushletKey("note key"));
    expect(result.current.state.sessionHushletKeys.get("1")).toBe("note key");
    act(() => result.current.onSetSessionHushletKey(""));
    expect(result.current.state.sessionHushletKeys.has("1")).toBe(false);
    act(() => result.current.onSetSessionHushletKey("again"));
    act(() => result.current.forceLock());
    expect(result.current.state.sessionHushletKeys.size).toBe(0);
    expect(result.current.state.vaultPassword).toBe("");
  });

  it("remembers no key whose answer comes after the lock, in the locked store or the next unlock", async () => {
    const { result } = await unlockedSession();
    const setBeforeLock = result.current.onSetSessionHushletKey;
    act(() => result.current.forceLock());
    act(() => setBeforeLock("late key"));
    expect(result.current.state.sessionHushletKeys.size).toBe(0);
    await act(async () => void (await result.current.onUnlock("secret")));
    act(() => setBeforeLock("late key"));
    expect(result.current.state.sessionHushletKeys.size).toBe(0);
    act(() => result.current.onSetSessionHushletKey("fresh key"));
    expect(result.current.state.sessionHushletKeys.get("1")).toBe("fresh key");
  });
});

describe("manual save", () => {
  beforeEach(() => vi.useFakeTimers());

  it("shows the saved mark for 2,000 ms after success", async () => {
    const { result } = await unlockedSession();
    act(() => result.current.onContentChange("1", "<p>x</p>", "x"));
    await act(async () => expect(await result.current.onSave()).toBe(true));
    expect(result.current.state.isSaved).toBe(true);
    expect(result.current.state.unsavedDocIds.size).toBe(0);
    act(() => vi.advanceTimersByTime(1999));
    expect(result.current.state.isSaved).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.state.isSaved).toBe(false);
  });

  it("a failed save keeps the marks and never shows the saved mark", async () => {
    const { result } = await unlockedSession();
    on("save_vault", () => {
      throw "Failed to save vault: No space left on device (os error 28)";
    });
    act(() => result.current.onContentChange("1", "<p>x</p>", "x"));
    await act(async () => expect(await result.current.onSave()).toBe(false));
    expect(result.current.state.isSaved).toBe(false);
    expect(result.current.state.isSaving).toBe(false);
    expect([...result.current.state.unsavedDocIds]).toEqual(["1"]);
    expect(console.error).toHaveBeenCalledWith("Failed to save vault: No space left on device (os error 28)");
  });

  it("does nothing while locked", async () => {
    const { result } = renderHook(() => useSpaceSession());
    await act(async () => expect(await result.current.onSave()).toBe(false));
    expect(callsOf("save_vault")).toHaveLength(0);
  });
});

describe("edits the editor has not reported yet", () => {
  it("are delivered before a save reads the notes", async () => {
    const { result } = await unlockedSession();
    let pending: string | null = "<p>typed just now</p>";
    act(() => {
      result.current.pendingEdits.register(() => {
        if (pending === null) return;
        result.current.onContentChange("2", pending, "typed just now");
        pending = null;
      });
    });
    await act(async () => void (await result.current.onSave()));
    expect(written()[0][1].content).toBe("<p>typed just now</p>");
    expect(result.current.state.unsavedDocIds.size).toBe(0);
  });

  it("a change reported while a save is in flight stays marked", async () => {
    const { result } = await unlockedSession();
    const save = deferred<boolean>();
    on("save_vault", () => save.promise);
    act(() => result.current.onContentChange("1", "<p>a</p>", "a"));
    let saving!: Promise<boolean>;
    act(() => void (saving = result.current.onSave()));
    act(() => result.current.onContentChange("1", "<p>ab</p>", "ab"));
    act(() => result.current.onContentChange("2", "<p>b</p>", "b"));
    await act(async () => {
      save.resolve(true);
      await saving;
    });
    expect(written()[0][0].content).toBe("<p>a</p>");
    expect([...result.current.state.unsavedDocIds].sort()).toEqual(["1", "2"]);
  });

  it("a lock after Save writes edits made during its save before locking", async () => {
    const { result } = await unlockedSession();
    on("plugin:dialog|message", () => "Yes");
    const first = deferred<boolean>();
    let saves = 0;
    on("save_vault", () => (++saves === 1 ? first.promise : true));
    act(() => result.current.onContentChange("1", "<p>a</p>", "a"));
    let locking!: Promise<void>;
    act(() => void (locking = result.current.onLock()));
    await act(async () => undefined);
    act(() => result.current.onContentChange("1", "<p>ab</p>", "ab"));
    await act(async () => {
      first.resolve(true);
      await locking;
    });
    expect(written().map((notes) => notes[0].content)).toEqual(["<p>a</p>", "<p>ab</p>"]);
    expect(result.current.state.isLocked).toBe(true);
  });
});

describe("the lock question", () => {
  const lockQuestions = () => callsOf("plugin:dialog|message");

  it("is not asked without unsaved changes", async () => {
    const { result } = await unlockedSession();
    await act(async () => result.current.onLock());
    expect(lockQuestions()).toHaveLength(0);
    expect(result.current.state.isLocked).toBe(true);
  });

  it.each([
    ["Save writes the edits, then locks", "Yes", true, true, 1],
    ["Save with a failing save stays unlocked and marked", "Yes", false, false, 1],
    ["Don't Save locks and drops the edits", "No", true, true, 0],
    ["Cancel (or Escape) keeps the space unlocked and changes nothing", "Cancel", true, false, 0],
  ])("%s", async (_name, choice, saveWorks, locked, saves) => {
    const { result } = await unlockedSession();
    on("save_vault", () => {
      if (!saveWorks) throw "Failed to save vault: Read-only file system (os error 30)";
      return true;
    });
    on("plugin:dialog|message", () => choice);
    act(() => result.current.onContentChange("1", "<p>x</p>", "x"));
    await act(async () => result.current.onLock());
    expect(lockQuestions()).toEqual([
      {
        message: "Save unsaved changes before locking?",
        title: "Tolvenar - Unsaved Changes",
        kind: "warning",
        buttons: { yes: "Save", no: "Don't Save", cancel: "Cancel" },
      },
    ]);
    expect(callsOf("save_vault")).toHaveLength(saves);
    expect(result.current.state.isLocked).toBe(locked);
    expect(result.current.state.unsavedDocIds.size).toBe(locked ? 0 : 1);
    if (saves) expect(written()[0][0].content).toBe("<p>x</p>");
    if (!locked) expect(result.current.state.documents[0].content).toBe("<p>x</p>");
  });

  it("speaks the interface language", async () => {
    install_translator("zh");
    const { result } = await unlockedSession();
    on("plugin:dialog|message", () => "Cancel");
    act(() => result.current.onContentChange("1", "<p>x</p>", "x"));
    await act(async () => result.current.onLock());
    expect(lockQuestions()[0]).toMatchObject({
      message: "您有未保存的更改，是否在锁定前保存？",
      buttons: { yes: "保存", no: "不保存", cancel: "取消" },
    });
  });

  it("waits for the answer before saving or locking", async () => {
    const { result } = await unlockedSession();
    const answer = deferred<string>();
    on("plugin:dialog|message", () => answer.promise);
    act(() => result.current.onContentChange("1", "<p>x</p>", "x"));
    let locking!: Promise<void>;
    act(() => void (locking = result.current.onLock()));
    await act(async () => undefined);
    expect(result.current.state.isLocked).toBe(false);
    expect(callsOf("save_vault")).toHaveLength(0);
    await act(async () => {
      answer.resolve("Yes");
      await locking;
    });
    expect(result.current.state.isLocked).toBe(true);
  });

  it.each(["Yes", "No"])("answered %s after the idle lock saved and locked behind it, does nothing more", async (choice) => {
    const { result } = await unlockedSession();
    const answer = deferred<string>();
    on("plugin:dialog|message", () => answer.promise);
    act(() => result.current.onContentChange("1", "<p>x</p>", "x"));
    let locking!: Promise<void>;
    act(() => void (locking = result.current.onLock()));
    // The idle lock's own save, then its lock, while the question is open.
    await act(async () => void (await result.current.saveBeforeLeaving(() => undefined)));
    act(() => result.current.forceLock());
    const lockedScreen = result.current.state.unlockScreenKey;
    await act(async () => {
      answer.resolve(choice);
      await locking;
    });
    expect(callsOf("save_vault")).toHaveLength(1);
    expect(result.current.state.unlockScreenKey).toBe(lockedScreen);
  });
});

describe("answers that arrive after a switch of space", () => {
  const A = "/spaces/a.hvault";
  const B = "/spaces/b.hvault";

  async function lockedOn(path: string) {
    const hook = renderHook(() => useSpaceSession());
    act(() => hook.result.current.store.update({ vaultPath: path, isReady: true, isLoading: false }));
    return hook.result;
  }
  const switchTo = (result: Awaited<ReturnType<typeof lockedOn>>, path: string) =>
    act(async () => switchToOpenedPath(result.current, path));

  it.each([
    ["A's notes", (answer: ReturnType<typeof deferred>) => answer.resolve(JSON.stringify(NOTES)), [B]],
    ["a wrong password", (answer: ReturnType<typeof deferred>) => answer.reject("Failed to decrypt vault"), [B]],
    ["a newer version", (answer: ReturnType<typeof deferred>) => answer.reject("ERROR_NEWER_VERSION: v9"), [B]],
    ["a missing file", (answer: ReturnType<typeof deferred>) => answer.reject("No such file (os error 2)"), [B]],
    ["A's notes, after a switch away and back", (answer: ReturnType<typeof deferred>) => answer.resolve("[]"), [B, A]],
  ])("an unlock answered with %s changes nothing", async (_name, settle, switches) => {
    const result = await lockedOn(A);
    const answer = deferred();
    on("load_vault", () => answer.promise);
    on("save_vault", () => true);
    let unlocking!: Promise<unknown>;
    act(() => void (unlocking = result.current.onUnlock("password of A")));
    for (const path of switches) await switchTo(result, path);
    await act(async () => {
      settle(answer);
      expect(await unlocking).toEqual({ stale: true });
    });
    expect(result.current.state).toMatchObject({
      isLocked: true,
      vaultPath: switches.at(-1),
      error: "",
      vaultPassword: "",
      documents: [],
    });
    await act(async () => expect(await result.current.onSave()).toBe(false));
    expect(callsOf("save_vault")).toHaveLength(0);
  });

  it.each([
    ["succeeds", (answer: ReturnType<typeof deferred>) => answer.resolve(true)],
    ["fails", (answer: ReturnType<typeof deferred>) => answer.reject("Failed to save vault: Permission denied (os error 13)")],
  ])("a create whose save %s after the switch changes nothing", async (_name, settle) => {
    const result = await lockedOn(A);
    act(() => result.current.store.update({ isVaultExists: false }));
    const answer = deferred();
    on("save_vault", () => answer.promise);
    let creating!: Promise<unknown>;
    act(() => void (creating = result.current.onCreate("password of A")));
    await switchTo(result, B);
    await act(async () => {
      settle(answer);
      expect(await creating).toEqual({ stale: true });
    });
    expect(result.current.state).toMatchObject({ isLocked: true, vaultPath: B, isVaultExists: true, error: "", documents: [] });
  });

  it("a second unlock answered after the first opened the space leaves the open space alone", async () => {
    const result = await lockedOn(A);
    const second = deferred();
    let calls = 0;
    on("load_vault", () => (++calls === 1 ? second.promise : JSON.stringify(NOTES)));
    let later!: Promise<unknown>;
    act(() => void (later = result.current.onUnlock("second")));
    await act(async () => void (await result.current.onUnlock("first")));
    act(() => result.current.onContentChange("1", "<p>edited</p>", "edited"));
    await act(async () => {
      second.resolve("[]");
      await later;
    });
    expect(result.current.state.vaultPassword).toBe("first");
    expect(result.current.state.documents[0].content).toBe("<p>edited</p>");
  });
});

describe("elements of the space that are not notes", () => {
  it("are kept out of the notes and written back in their places", async () => {
    const stored = [null, NOTES[0], 7, { id: 3, title: "no text id" }, NOTES[1], "text"];
    const { result } = await unlockedSession(stored);
    expect(result.current.state.documents).toEqual(NOTES);
    act(() => result.current.onContentChange("2", "<p>Two!</p>", "Two!"));
    await act(async () => void (await result.current.onSave()));
    const edited = { ...NOTES[1], title: "Two!", content: "<p>Two!</p>" };
    expect(written()[0]).toEqual([null, NOTES[0], 7, { id: 3, title: "no text id" }, edited, "text"]);
    act(() => result.current.forceLock());
    expect(result.current.state.keptElements).toEqual([]);
  });
});

describe("saves in turn", () => {
  it("a save asked for while the password change is being written waits, then writes under the new password", async () => {
    const { result } = await unlockedSession();
    const first = deferred<boolean>();
    let saves = 0;
    on("save_vault", () => (++saves === 1 ? first.promise : true));
    act(() => result.current.onContentChange("1", "<p>a</p>", "a"));
    let changing!: Promise<void>;
    act(() => void (changing = result.current.onChangePassword("secret", "new secret")));
    await act(async () => undefined);
    // Ctrl+S and the idle lock's save while the password change is on disk.
    let saving!: Promise<boolean>;
    act(() => void (saving = result.current.onSave()));
    act(() => result.current.onContentChange("2", "<p>b</p>", "b"));
    let leaving!: Promise<boolean>;
    act(() => void (leaving = result.current.saveBeforeLeaving(() => undefined)));
    await act(async () => undefined);
    expect(callsOf("save_vault")).toHaveLength(1);
    await act(async () => {
      first.resolve(true);
      await changing;
      await saving;
      await leaving;
    });
    expect(callsOf("save_vault").map((call) => call.password)).toEqual(["new secret", "new secret", "new secret"]);
    expect(written().at(-1)[1].content).toBe("<p>b</p>");
    expect(result.current.state.vaultPassword).toBe("new secret");
    expect(result.current.state.unsavedDocIds.size).toBe(0);
  });

  it("a save that fails does not hold up the next one", async () => {
    const { result } = await unlockedSession();
    const first = deferred<boolean>();
    let saves = 0;
    on("save_vault", () => (++saves === 1 ? first.promise : true));
    act(() => result.current.onContentChange("1", "<p>a</p>", "a"));
    let one!: Promise<boolean>;
    let two!: Promise<boolean>;
    act(() => void (one = result.current.onSave()));
    act(() => void (two = result.current.onSave()));
    await act(async () => {
      first.reject("Failed to save vault: Input/output error (os error 5)");
      expect(await one).toBe(false);
      expect(await two).toBe(true);
    });
    expect(result.current.state.unsavedDocIds.size).toBe(0);
    expect(result.current.state.saveError).toBe("");
  });

  it("a failed save keeps its text until a save succeeds", async () => {
    const { result } = await unlockedSession();
    on("save_vault", () => {
      throw "Failed to save vault: Read-only file system (os error 30)";
    });
    act(() => result.current.onContentChange("1", "<p>x</p>", "x"));
    await act(async () => void (await result.current.onSave()));
    expect(result.current.state.saveError).toBe("Failed to save vault: Read-only file system (os error 30)");
    on("save_vault", () => true);
    await act(async () => void (await result.current.onSave()));
    expect(result.current.state.saveError).toBe("");
  });
});

describe("a vault file changed by another program", () => {
  const CHANGED = "ERROR_FILE_CHANGED: The space file was changed by another program since it was opened or last saved.";

  it.each([
    ["Overwrite writes the notes over it", true, true],
    ["Cancel writes nothing and keeps the marks", false, false],
  ])("%s", async (_name, answer, saved) => {
    const { result } = await unlockedSession();
    on("save_vault", (args) => {
      if (args.overwrite !== true) throw CHANGED;
      return true;
    });
    on("plugin:dialog|ask", () => answer);
    act(() => result.current.onContentChange("1", "<p>x</p>", "x"));
    await act(async () => expect(await result.current.onSave()).toBe(saved));
    expect(callsOf("plugin:dialog|ask")[0]).toMatchObject({
      title: "Tolvenar - Space Changed on Disk",
      yesButtonLabel: "Overwrite",
      noButtonLabel: "Cancel",
      noButtonIsDefault: true,
      kind: "warning",
    });
    expect(callsOf("save_vault").map((call) => call.overwrite)).toEqual(answer ? [undefined, true] : [undefined]);
    expect(result.current.state.unsavedDocIds.size).toBe(saved ? 0 : 1);
    expect(result.current.state.isSaved).toBe(saved);
  });

  it("a lock whose save is not allowed to overwrite stays unlocked", async () => {
    const { result } = await unlockedSession();
    on("save_vault", () => {
      throw CHANGED;
    });
    on("plugin:dialog|ask", () => false);
    on("plugin:dialog|message", () => "Yes");
    act(() => result.current.onContentChange("1", "<p>x</p>", "x"));
    await act(async () => result.current.onLock());
    expect(result.current.state.isLocked).toBe(false);
    expect(result.current.state.unsavedDocIds.size).toBe(1);
  });
});
