import { act, renderHook, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { choose_language } from "../i18n/translator";
import { renderApp, submitPassword } from "../test/appHelpers";
import { callsOf, deferred, emit, on } from "../test/fakeBridge";
import { useSpaceSession } from "../session/useSpaceSession";
import { switchToOpenedPath } from "./switchToOpenedPath";

const OLD = "/spaces/old.hvault";
const NEW = "/spaces/new.hvault";

async function session({ unlocked = true, unsaved = false } = {}) {
  on("load_vault", () => JSON.stringify([{ id: "1", title: "One", content: "<p>One</p>" }]));
  on("save_vault", () => true);
  const hook = renderHook(() => useSpaceSession());
  act(() => hook.result.current.store.update({ vaultPath: OLD, isReady: true, isLoading: false, error: "old error" }));
  if (unlocked) await act(async () => void (await hook.result.current.onUnlock("secret")));
  if (unsaved) act(() => hook.result.current.onContentChange("1", "<p>edited</p>", "edited", true));
  const run = (path = NEW) => act(async () => switchToOpenedPath(hook.result.current, path));
  return { state: () => hook.result.current.state, run, result: hook.result };
}

const switched = (state: { vaultPath: string; isLocked: boolean; isVaultExists: boolean; error: string }) =>
  state.vaultPath === NEW && state.isLocked && state.isVaultExists && state.error === "";

describe("switching to an opened file", () => {
  it("while locked asks nobody and shows the new file", async () => {
    const { state, run } = await session({ unlocked: false });
    await run();
    expect(callsOf("plugin:dialog|ask").length + callsOf("plugin:dialog|confirm").length).toBe(0);
    expect(switched(state())).toBe(true);
  });

  it("the current file again does nothing, locked or not", async () => {
    const { state, run } = await session();
    await run(OLD);
    expect(callsOf("plugin:dialog|confirm")).toHaveLength(0);
    expect(state().isLocked).toBe(false);
  });

  it.each([
    [false, false],
    [true, true],
  ])("unlocked without changes: the confirm answered %s switches: %s", async (answer, expected) => {
    on("plugin:dialog|confirm", () => answer);
    const { state, run } = await session();
    await run();
    expect(callsOf("plugin:dialog|confirm")).toEqual([
      {
        message:
          "The current space will be locked and you will be switched to the new space.\nDo you want to continue?",
        title: "Tolvenar - Switch Space",
        kind: "info",
        okButtonLabel: "Switch",
        cancelButtonLabel: "Cancel",
      },
    ]);
    expect(switched(state())).toBe(expected);
    expect(state().isLocked).toBe(expected);
    expect(callsOf("save_vault")).toHaveLength(0);
  });

  it("unlocked with changes: No keeps everything", async () => {
    on("plugin:dialog|ask", () => false);
    const { state, run } = await session({ unsaved: true });
    await run();
    expect(callsOf("plugin:dialog|ask")[0]).toMatchObject({
      title: "Tolvenar - Unsaved Changes",
      kind: "warning",
      yesButtonLabel: "Save & Switch",
      noButtonLabel: "Cancel",
    });
    expect(state()).toMatchObject({ vaultPath: OLD, isLocked: false });
    expect(state().unsavedDocIds.size).toBe(1);
    expect(callsOf("save_vault")).toHaveLength(0);
  });

  it("unlocked with changes: Yes writes the notes to the old file first, then switches", async () => {
    on("plugin:dialog|ask", () => true);
    const { state, run } = await session({ unsaved: true });
    await run();
    const [save] = callsOf("save_vault");
    expect(save).toMatchObject({ filename: OLD, password: "secret" });
    expect(JSON.parse(String(save.content))[0].content).toBe("<p>edited</p>");
    expect(switched(state())).toBe(true);
    expect(state().vaultPassword).toBe("");
  });

  it("unlocked with changes: Yes with a failing save keeps the old space open", async () => {
    on("plugin:dialog|ask", () => true);
    const { state, run } = await session({ unsaved: true });
    on("save_vault", () => {
      throw "Failed to save vault: Input/output error (os error 5)";
    });
    await run();
    expect(console.error).toHaveBeenCalledWith("Failed to save before switching", "Failed to save vault: Input/output error (os error 5)");
    expect(state()).toMatchObject({ vaultPath: OLD, isLocked: false, vaultPassword: "secret" });
    expect(state().unsavedDocIds.size).toBe(1);
  });

  it.each([
    ["Cancel keeps the space and the edit", false],
    ["Save & Switch writes the edit, then switches", true],
  ])("an edit reported while the switch question is open gets the unsaved question: %s", async (_name, answer) => {
    const question = deferred<boolean>();
    on("plugin:dialog|confirm", () => question.promise);
    on("plugin:dialog|ask", () => answer);
    const { state, result } = await session();
    let switching!: Promise<void>;
    act(() => void (switching = switchToOpenedPath(result.current, NEW)));
    act(() => result.current.onContentChange("1", "<p>image read</p>", "image read", true));
    await act(async () => {
      question.resolve(true);
      await switching;
    });
    expect(callsOf("plugin:dialog|ask")).toHaveLength(1);
    expect(switched(state())).toBe(answer);
    if (answer) {
      expect(JSON.parse(String(callsOf("save_vault")[0].content))[0].content).toBe("<p>image read</p>");
    } else {
      expect(state()).toMatchObject({ vaultPath: OLD, isLocked: false });
      expect(state().documents[0].content).toBe("<p>image read</p>");
      expect(callsOf("save_vault")).toHaveLength(0);
    }
  });

  it("a failing dialog abandons the switch", async () => {
    on("plugin:dialog|confirm", () => {
      throw "dialog unavailable";
    });
    const { state, run } = await session();
    await run();
    expect(state()).toMatchObject({ vaultPath: OLD, isLocked: false });
  });

  it("the dialogs speak the language in force when they open", async () => {
    on("plugin:dialog|ask", () => false);
    const { run } = await session({ unsaved: true });
    act(() => choose_language("zh"));
    await run();
    expect(callsOf("plugin:dialog|ask")[0]).toMatchObject({
      message: "当前空间有未保存的手记。\n是否保存这些修改并切换到新空间？\n(选择\"取消\"将留在当前空间)",
      title: "托文纳 - 未保存的修改",
      yesButtonLabel: "保存并切换",
      noButtonLabel: "取消",
    });
  });
});

describe("a file opened on the unlock screen", () => {
  it("shows a fresh unlock screen: no error, no lockout, no count", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    on("load_vault", () => {
      throw "Failed to decrypt vault";
    });
    await renderApp();
    for (let n = 0; n < 3; n += 1) await submitPassword("wrong");
    expect(screen.getByPlaceholderText("Space password...")).toBeDisabled();
    act(() => emit("hvault-file-opened", NEW));
    await act(async () => undefined);
    const field = screen.getByPlaceholderText("Space password...");
    expect(field).toBeEnabled();
    expect(field).toHaveValue("");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    await submitPassword("wrong");
    await submitPassword("wrong");
    expect(callsOf("load_vault").at(-1)?.filename).toBe(NEW);
    expect(screen.getByPlaceholderText("Space password...")).toBeEnabled();
  });
});
