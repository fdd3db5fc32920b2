import type { Editor } from "@tiptap/core";
import { act } from "@testing-library/react";
import { beforeAll, describe, expect, it } from "vitest";
import { renderApp, renderUnlocked } from "../test/appHelpers";
import { callsOf, emit, on } from "../test/fakeBridge";

const NOTES = [{ id: "1", title: "One", content: "<p>One</p>" }];

const emitted = (event: string) =>
  callsOf("plugin:event|emit")
    .filter((call) => call.event === event)
    .map((call) => call.payload);
const answers = () => emitted("tolvenar:close-answer");

async function requestClose() {
  await act(async () => emit("tolvenar:close-requested", null));
  await act(async () => undefined);
}

async function unlockedWithLateEdit() {
  on("plugin:event|emit", () => null);
  const { container } = await renderUnlocked(JSON.stringify(NOTES));
  const editor = (container.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor;
  // Typed just now: the editor has not reported it yet.
  act(() => void editor.commands.insertContent(" and more"));
}

// The floating menu measures the selection, which jsdom does not lay out.
beforeAll(() => {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
});

describe("closing the window", () => {
  it("while locked the page does not guard, and a request closes at once", async () => {
    on("plugin:event|emit", () => null);
    await renderApp();
    expect(emitted("tolvenar:close-guard")).toEqual([false]);
    await requestClose();
    expect(answers()).toEqual(["close"]);
    expect(callsOf("plugin:dialog|message")).toHaveLength(0);
  });

  it("without unsaved changes closes without a question", async () => {
    on("plugin:event|emit", () => null);
    await renderUnlocked(JSON.stringify(NOTES));
    expect(emitted("tolvenar:close-guard").at(-1)).toBe(true);
    await requestClose();
    expect(answers()).toEqual(["close"]);
    expect(callsOf("plugin:dialog|message")).toHaveLength(0);
  });

  it.each([
    ["Save writes the late edit, then closes", "Yes", true, ["asking", "close"]],
    ["Don't Save closes without writing", "No", true, ["asking", "close"]],
    ["Cancel (or Escape) changes nothing", "Cancel", true, ["asking", "stay"]],
    ["Save with a failing save keeps the window and shows the text", "Yes", false, ["asking", "stay"]],
  ])("%s", async (_name, choice, saveWorks, expected) => {
    await unlockedWithLateEdit();
    on("save_vault", () => {
      if (!saveWorks) throw "Failed to save vault: Read-only file system (os error 30)";
      return true;
    });
    on("plugin:dialog|message", () => choice);
    await requestClose();
    expect(callsOf("plugin:dialog|message")[0]).toEqual({
      message: "Save your changes before closing?",
      title: "Tolvenar - Unsaved Changes",
      kind: "warning",
      buttons: { yes: "Save", no: "Don't Save", cancel: "Cancel" },
    });
    expect(answers()).toEqual(expected);
    const saves = callsOf("save_vault");
    expect(saves).toHaveLength(choice === "Yes" ? 1 : 0);
    if (saves.length) expect(String(saves[0].content)).toContain("and more");
    if (!saveWorks) expect(document.querySelector('[data-testid="save-error"]')).toHaveTextContent("os error 30");
  });

  it("a second request while the question is open is not asked twice", async () => {
    await unlockedWithLateEdit();
    let answer!: (choice: string) => void;
    on("plugin:dialog|message", () => new Promise<string>((resolve) => (answer = resolve)));
    await requestClose();
    await requestClose();
    expect(callsOf("plugin:dialog|message")).toHaveLength(1);
    await act(async () => answer("Cancel"));
    expect(answers()).toEqual(["asking", "stay"]);
  });
});

describe("the desktop session ending (a signal to the process)", () => {
  const CHANGED = "ERROR_FILE_CHANGED: The space file was changed by another program since it was opened or last saved.";
  const endAnswers = () => emitted("tolvenar:session-end-answer");
  async function endSession() {
    await act(async () => emit("tolvenar:session-end", null));
    await act(async () => undefined);
  }

  it("while locked answers at once, writing nothing", async () => {
    on("plugin:event|emit", () => null);
    await renderApp();
    await endSession();
    expect(endAnswers()).toEqual([{ outcome: "nothing" }]);
    expect(callsOf("save_vault")).toHaveLength(0);
  });

  it.each([
    ["writes the late edit without a question", () => true, { outcome: "saved" }],
    [
      "never writes over a file another program changed, and says so",
      () => {
        throw CHANGED;
      },
      { outcome: "kept" },
    ],
    [
      "reports a failing save with its text",
      () => {
        throw "Failed to save vault: No space left on device (os error 28)";
      },
      { outcome: "failed", reason: "Failed to save vault: No space left on device (os error 28)" },
    ],
  ])("with unsaved changes %s", async (_name, save, expected) => {
    await unlockedWithLateEdit();
    on("save_vault", save);
    await endSession();
    // One write, never one that overwrites.
    expect(callsOf("save_vault").map((call) => call.overwrite)).toEqual([undefined]);
    expect(String(callsOf("save_vault")[0].content)).toContain("and more");
    expect(callsOf("plugin:dialog|message")).toHaveLength(0);
    expect(callsOf("plugin:dialog|ask")).toHaveLength(0);
    expect(endAnswers()).toEqual([expected]);
  });

  it("while a save's question about another program's file is open, keeps that file and answers at once", async () => {
    await unlockedWithLateEdit();
    on("save_vault", () => {
      throw CHANGED;
    });
    let answer!: (overwrite: boolean) => void;
    on("plugin:dialog|ask", () => new Promise<boolean>((resolve) => (answer = resolve)));
    await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true })));
    await act(async () => undefined);
    expect(callsOf("plugin:dialog|ask")).toHaveLength(1);
    await endSession();
    expect(endAnswers()).toEqual([{ outcome: "kept" }]);
    // The question answered late overwrites nothing either.
    await act(async () => answer(true));
    expect(callsOf("save_vault").map((call) => call.overwrite)).toEqual([undefined, undefined]);
  });
});
