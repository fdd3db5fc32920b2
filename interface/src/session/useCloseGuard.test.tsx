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

describe("closing the window", () => {
  // The floating menu measures the selection, which jsdom does not lay out.
  beforeAll(() => {
    Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
    Range.prototype.getBoundingClientRect = () => new DOMRect();
  });

  async function unlockedWithLateEdit() {
    on("plugin:event|emit", () => null);
    const { container } = await renderUnlocked(JSON.stringify(NOTES));
    const editor = (container.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor;
    // Typed just now: the editor has not reported it yet.
    act(() => void editor.commands.insertContent(" and more"));
  }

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
