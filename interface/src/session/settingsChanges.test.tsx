import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { callsOf, deferred, on } from "../test/fakeBridge";
import { useSpaceSession } from "./useSpaceSession";

const OLD = "/spaces/old.hvault";
const NEW = "/spaces/new.hvault";
const NOTES = [
  { id: "1", title: "One", content: "<p>One</p>" },
  { id: "2", title: "Two", content: "<p>Two</p>" },
];

async function unlocked({ unsaved = false } = {}) {
  on("load_vault", () => JSON.stringify(NOTES));
  on("save_vault", () => true);
  const hook = renderHook(() => useSpaceSession());
  act(() => hook.result.current.store.update({ vaultPath: OLD, isReady: true, isLoading: false }));
  await act(async () => void (await hook.result.current.onUnlock("old pass")));
  if (unsaved) act(() => hook.result.current.onContentChange("1", "<p>edited</p>", "edited"));
  return hook;
}

const written = () => callsOf("save_vault").map((call) => ({ ...call, content: JSON.parse(String(call.content)) }));

async function failureOf(run: () => Promise<void>): Promise<string | null> {
  let message: string | null = null;
  await act(async () => {
    await run().catch((failure: Error) => void (message = failure.message));
  });
  return message;
}

describe("changing the master password", () => {
  it("fails while locked, and with a wrong current password, without saving", async () => {
    const { result } = renderHook(() => useSpaceSession());
    expect(await failureOf(() => result.current.onChangePassword("", "new"))).toBe("Security Error: App is locked");
    const { result: open } = await unlocked();
    expect(await failureOf(() => open.current.onChangePassword("old pass ", "new"))).toBe("Incorrect current password.");
    expect(callsOf("save_vault")).toHaveLength(0);
    expect(open.current.state.vaultPassword).toBe("old pass");
  });

  it("seals every note under the new password and clears the marks", async () => {
    const { result } = await unlocked({ unsaved: true });
    expect(await failureOf(() => result.current.onChangePassword("old pass", "new pass"))).toBeNull();
    const [save] = written();
    expect(save).toMatchObject({ filename: OLD, password: "new pass" });
    expect(save.content.map((note: { content: string }) => note.content)).toEqual(["<p>edited</p>", "<p>Two</p>"]);
    expect(result.current.state.vaultPassword).toBe("new pass");
    expect(result.current.state.unsavedDocIds.size).toBe(0);
  });

  it("a failed save keeps the old password and the marks", async () => {
    const { result } = await unlocked({ unsaved: true });
    on("save_vault", () => {
      throw "Failed to save vault: Permission denied (os error 13)";
    });
    expect(await failureOf(() => result.current.onChangePassword("old pass", "new pass"))).toBe("Failed to update space data.");
    expect(result.current.state.vaultPassword).toBe("old pass");
    expect([...result.current.state.unsavedDocIds]).toEqual(["1"]);
    expect(result.current.state.isLocked).toBe(false);
  });

  it("writes the edit still pending in the editor, and keeps marked an edit made during its save", async () => {
    const { result } = await unlocked();
    let pending: string | null = "<p>typed just now</p>";
    act(() => {
      result.current.pendingEdits.register(() => {
        if (pending === null) return;
        result.current.onContentChange("2", pending, "typed just now");
        pending = null;
      });
    });
    const save = deferred<boolean>();
    on("save_vault", () => save.promise);
    let changing!: Promise<void>;
    act(() => void (changing = result.current.onChangePassword("old pass", "new pass")));
    act(() => result.current.onContentChange("1", "<p>during</p>", "during"));
    await act(async () => {
      save.resolve(true);
      await changing;
    });
    expect(written()[0].content[1].content).toBe("<p>typed just now</p>");
    expect([...result.current.state.unsavedDocIds]).toEqual(["1"]);
    expect(result.current.state.vaultPassword).toBe("new pass");
  });
});

describe("changing the vault file", () => {
  it.each([
    ["an existing file opens the unlock screen", true],
    ["a missing file opens the create screen", false],
  ])("%s, behind the splash, and is stored as the preferred path", async (_name, exists) => {
    const { result } = await unlocked();
    const check = deferred<boolean>();
    on("check_vault_exists", () => check.promise);
    let changing!: Promise<unknown>;
    act(() => void (changing = result.current.onVaultPathChange(NEW)));
    await act(async () => undefined);
    expect(result.current.state).toMatchObject({ isLoading: true, isLocked: false, vaultPath: OLD });
    await act(async () => {
      check.resolve(exists);
      await changing;
    });
    expect(callsOf("check_vault_exists")).toEqual([{ path: NEW }]);
    expect(result.current.state).toMatchObject({
      isLoading: false,
      isLocked: true,
      vaultPath: NEW,
      isVaultExists: exists,
      vaultPassword: "",
      documents: [],
    });
    expect(localStorage.getItem("tolvenar-vault-path")).toBe(NEW);
    expect(callsOf("save_vault")).toHaveLength(0);
  });

  it("a failed existence check counts as a missing file", async () => {
    const { result } = await unlocked();
    on("check_vault_exists", () => {
      throw "bridge gone";
    });
    await act(async () => result.current.onVaultPathChange(NEW));
    expect(result.current.state).toMatchObject({ isLocked: true, vaultPath: NEW, isVaultExists: false });
  });

  it("choosing the current file again still locks", async () => {
    const { result } = await unlocked();
    await act(async () => result.current.onVaultPathChange(OLD));
    expect(result.current.state).toMatchObject({ isLocked: true, vaultPath: OLD });
  });

  it.each([
    ["Cancel", false, true, false],
    ["Save & Switch with a failing save", true, false, false],
    ["Save & Switch", true, true, true],
  ])("with unsaved changes asks first: %s", async (_name, answer, saveWorks, switched) => {
    const { result } = await unlocked({ unsaved: true });
    on("plugin:dialog|ask", () => answer);
    on("save_vault", () => {
      if (!saveWorks) throw "Failed to save vault: Read-only file system (os error 30)";
      return true;
    });
    await act(async () => result.current.onVaultPathChange(NEW));
    expect(callsOf("plugin:dialog|ask")[0]).toMatchObject({
      title: "Tolvenar - Unsaved Changes",
      kind: "warning",
      yesButtonLabel: "Save & Switch",
      noButtonLabel: "Cancel",
    });
    if (answer) expect(written()[0]).toMatchObject({ filename: OLD, password: "old pass" });
    expect(result.current.state.isLocked).toBe(switched);
    expect(result.current.state.vaultPath).toBe(switched ? NEW : OLD);
    expect(result.current.state.unsavedDocIds.size).toBe(switched ? 0 : 1);
    expect(localStorage.getItem("tolvenar-vault-path")).toBe(switched ? NEW : null);
    expect(callsOf("check_vault_exists")).toHaveLength(switched ? 1 : 0);
  });
});

describe("a path that can never hold a space", () => {
  it.each([
    ["a named pipe", "Failed to read vault: Not a regular file: named pipe (FIFO)"],
    ["a directory", "Failed to read vault: Is a directory (os error 21)"],
    ["a device", "Failed to read vault: Not a regular file: character device"],
    ["a path through a file", "Failed to read vault: Not a directory (os error 20)"],
  ])("%s is refused with its text and nothing is stored", async (_name, text) => {
    const { result } = await unlocked({ unsaved: true });
    on("load_vault", () => {
      throw text;
    });
    let refusal: unknown;
    await act(async () => void (refusal = await result.current.onVaultPathChange(NEW)));
    expect(refusal).toBe(`This path cannot hold a space: ${text}`);
    expect(result.current.state).toMatchObject({ isLocked: false, vaultPath: OLD, isLoading: false });
    expect(result.current.state.unsavedDocIds.size).toBe(1);
    expect(localStorage.getItem("tolvenar-vault-path")).toBeNull();
    expect(callsOf("check_vault_exists")).toHaveLength(0);
    expect(callsOf("plugin:dialog|ask")).toHaveLength(0);
  });

  it.each([
    ["a missing file (create)", "Failed to read vault: No such file or directory (os error 2)", false],
    ["a regular file under another password", "Decryption failed: wrong password or corrupted data", true],
  ])("%s is taken", async (_name, text, exists) => {
    const { result } = await unlocked();
    on("load_vault", () => {
      throw text;
    });
    on("check_vault_exists", () => exists);
    let refusal: unknown;
    await act(async () => void (refusal = await result.current.onVaultPathChange(NEW)));
    expect(refusal).toBeUndefined();
    expect(callsOf("load_vault").at(-1)).toEqual({ filename: NEW, password: "" });
    expect(result.current.state).toMatchObject({ isLocked: true, vaultPath: NEW, isVaultExists: exists });
  });
});

describe("the auto-lock choice", () => {
  it("sets the idle minutes and stores them as text", async () => {
    const { result } = await unlocked();
    act(() => result.current.onAutoLockChange(1));
    expect(result.current.state.autoLockMin).toBe(1);
    expect(result.current.autoLockRef.current.min).toBe(1);
    expect(localStorage.getItem("tolvenar-autolock-time")).toBe("1");
  });
});
