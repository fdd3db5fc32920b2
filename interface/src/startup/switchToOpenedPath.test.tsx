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
  if (unsaved) act(() => hook.result.current.onContentChange("1", "<p>edited</p>", "edited"));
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

  it.each([
    ["locked", { unlocked: false }],
    ["unlocked", { unlocked: true }],
  ])("while %s, to a path with no file behind it, shows the create screen once that is known", async (_name, options) => {
    on("plugin:dialog|confirm", () => true);
    const { state, result } = await session(options);
    const lookup = deferred<boolean>();
    on("check_vault_exists", () => lookup.promise);
    let switching!: Promise<void>;
    act(() => void (switching = switchToOpenedPath(result.current, NEW)));
    await act(async () => undefined);
    // The splash shows until the mode of the new screen is known.
    expect(state()).toMatchObject({ vaultPath: NEW, isLocked: true, isLoading: true });
    await act(async () => {
      lookup.resolve(false);
      await switching;
    });
    expect(callsOf("check_vault_exists")).toEqual([{ path: NEW }]);
    expect(state()).toMatchObject({ vaultPath: NEW, isLocked: true, isLoading: false, isVaultExists: false });
  });

  it("a file opened while another is looked up switches to it, and the older answer is dropped", async () => {
    const { state, result } = await session({ unlocked: false });
    const lookups = new Map([NEW, "/spaces/newer.hvault"].map((path) => [path, deferred<boolean>()]));
    on("check_vault_exists", (args) => lookups.get(String(args.path))!.promise);
    let first!: Promise<void>;
    let second!: Promise<void>;
    await act(async () => void (first = switchToOpenedPath(result.current, NEW)));
    await act(async () => void (second = switchToOpenedPath(result.current, "/spaces/newer.hvault")));
    await act(async () => {
      lookups.get("/spaces/newer.hvault")!.resolve(true);
      await second;
      lookups.get(NEW)!.resolve(false);
      await first;
    });
    expect(state()).toMatchObject({ vaultPath: "/spaces/newer.hvault", isLoading: false, isVaultExists: true });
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
    act(() => result.current.onContentChange("1", "<p>image read</p>", "image read"));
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

describe("files opened while a switch runs", () => {
  const opened = (n: number) => `/spaces/opened-${n}.hvault`;
  const questions = () => callsOf("plugin:dialog|ask").length + callsOf("plugin:dialog|confirm").length;

  it.each([
    ["unsaved changes", "plugin:dialog|ask", true],
    ["no changes", "plugin:dialog|confirm", false],
  ])("with %s: one question, and its answer takes the newest file", async (_name, dialog, unsaved) => {
    const question = deferred<boolean>();
    on(dialog, () => question.promise);
    const { state, result } = await session({ unsaved });
    const switches: Promise<void>[] = [];
    await act(async () => {
      for (let n = 1; n <= 20; n += 1) switches.push(switchToOpenedPath(result.current, opened(n)));
      // The current file again still does nothing.
      switches.push(switchToOpenedPath(result.current, OLD));
    });
    expect(questions()).toBe(1);
    await act(async () => {
      question.resolve(true);
      await Promise.all(switches);
    });
    expect(questions()).toBe(1);
    expect(state()).toMatchObject({ vaultPath: opened(20), isLocked: true });
    expect(callsOf("save_vault")).toHaveLength(unsaved ? 1 : 0);
  });

  it("Cancel answers for every file opened meanwhile; a file opened after it is asked about", async () => {
    const question = deferred<boolean>();
    on("plugin:dialog|confirm", () => question.promise);
    const { state, result } = await session();
    let switches!: Promise<void[]>;
    await act(async () => {
      switches = Promise.all([1, 2, 3].map((n) => switchToOpenedPath(result.current, opened(n))));
    });
    await act(async () => {
      question.resolve(false);
      await switches;
    });
    expect(questions()).toBe(1);
    expect(state()).toMatchObject({ vaultPath: OLD, isLocked: false });

    on("plugin:dialog|confirm", () => true);
    await act(async () => switchToOpenedPath(result.current, opened(4)));
    expect(questions()).toBe(2);
    expect(state()).toMatchObject({ vaultPath: opened(4), isLocked: true });
  });

  it.each([
    ["a save that succeeds switches to the newer file", true],
    ["a save that fails keeps the space open, the newer file too", false],
  ])("a file opened during the save of Save & Switch is not asked about: %s", async (_name, saves) => {
    on("plugin:dialog|ask", () => true);
    const { state, result } = await session({ unsaved: true });
    const save = deferred<boolean>();
    on("save_vault", () => save.promise);
    let first!: Promise<void>;
    await act(async () => void (first = switchToOpenedPath(result.current, opened(1))));
    expect(callsOf("save_vault")).toHaveLength(1);
    let second!: Promise<void>;
    await act(async () => void (second = switchToOpenedPath(result.current, opened(2))));
    await act(async () => {
      if (saves) save.resolve(true);
      else save.reject("Failed to save vault: No space left on device (os error 28)");
      await Promise.all([first, second]);
    });
    expect(questions()).toBe(1);
    expect(callsOf("save_vault")).toHaveLength(1);
    expect(state()).toMatchObject(saves ? { vaultPath: opened(2), isLocked: true } : { vaultPath: OLD, isLocked: false });
  });
});

describe("a file opened on the unlock screen", () => {
  it("that does not exist gets the create screen: a typo is caught and nothing opens before the create", async () => {
    on("check_vault_exists", (args) => args.path !== NEW);
    on("save_vault", () => true);
    await renderApp();
    act(() => emit("hvault-file-opened", NEW));
    await screen.findByPlaceholderText("Confirm password...");
    await submitPassword("work pasword", "work password");
    expect(screen.getByRole("alert")).toHaveTextContent("Passwords do not match.");
    expect(callsOf("load_vault").length + callsOf("save_vault").length).toBe(0);
    await submitPassword("work password", "work password");
    expect(callsOf("save_vault")).toEqual([expect.objectContaining({ filename: NEW, password: "work password", create: true })]);
  });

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
