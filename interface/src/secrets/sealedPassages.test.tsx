// Sealing and revealing inside the unlocked space: the real editor, App's
// notes and remembered keys, and what a save writes.
import type { Editor } from "@tiptap/core";
import { act, fireEvent, screen, within } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { renderUnlocked, submitPassword } from "../test/appHelpers";
import { callsOf, on } from "../test/fakeBridge";
import { fakeSealed, installSecretCommands } from "../test/fakeSecrets";
import { hexOf } from "../test/instantSha256";

vi.mock("./sha256Hex", () => import("../test/instantSha256"));

// The floating menu measures the selection, which jsdom does not lay out.
beforeAll(() => {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
});

let saved = "";
beforeEach(() => {
  installSecretCommands();
  on("save_vault", (args) => {
    saved = String(args.content);
    return true;
  });
});

/** A sealed passage as the editor writes it into the note. */
const rendered = (cover: string, secret: string) =>
  `<span data-cover="${cover}" data-secret="${secret}" class="hushlet-mark" data-type="hushletNode" contenteditable="false">${cover}</span>`;
/** A sealed passage as another program or note may hand it over. */
const sealedSpan = (cover: string, secret?: string) =>
  `<span class="hushlet-mark" data-cover="${cover}"${secret === undefined ? "" : ` data-secret="${secret}"`}>${cover}</span>`;

function editor(): Editor {
  const dom = document.querySelector(".ProseMirror") as (HTMLElement & { editor?: Editor }) | null;
  if (!dom?.editor) throw new Error("no editor");
  return dom.editor;
}

/** Selects the first occurrence of `text` in the editor and presses the menu's Seal item. */
async function sealSelection(text: string) {
  const current = editor();
  let from = -1;
  current.state.doc.descendants((node, position) => {
    if (from < 0 && node.isText && node.text!.includes(text)) from = position + node.text!.indexOf(text);
  });
  act(() => void current.chain().focus().setTextSelection({ from, to: from + text.length }).run());
  fireEvent.click(await screen.findByRole("button", { name: "Hushlet" }));
}

/** The editor's click hook on the nth sealed passage, as a click on it runs it. */
async function clickSealed(index = 0) {
  const current = editor();
  const positions: number[] = [];
  current.state.doc.descendants((node, position) => {
    if (node.type.name === "hushletNode") positions.push(position);
  });
  const span = current.view.nodeDOM(positions[index]) as Element;
  const event = new MouseEvent("click", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "target", { value: span });
  await act(async () => void current.view.someProp("handleClick", (hook) => hook(current.view, positions[index], event)));
}

const dialog = () => screen.queryByRole("dialog");
const fill = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
/** Presses a button of the open dialog, or of the page when none is open. */
const press = (name: string) => {
  const scope = dialog() ? within(dialog()!) : screen;
  return act(async () => void fireEvent.click(scope.getByRole("button", { name })));
};
const saveShortcut = () => act(async () => void fireEvent.keyDown(window, { key: "s", ctrlKey: true }));
const savedNotes = () => JSON.parse(saved) as { id: string; content: string; hushletKeyHash?: string }[];

/** Locks, then unlocks the file as the last save left it. */
async function lockAndUnlock() {
  await press("Lock");
  on("load_vault", () => saved);
  await submitPassword("secret");
}

it("seals two passages, saves them sealed, and after lock and unlock reveals both with one typed key", async () => {
  saved = JSON.stringify([{ id: "1", title: "Plans", content: "<p>Meet at the harbour, bring the map</p>" }]);
  await renderUnlocked(saved);

  await sealSelection("harbour");
  fill("Hushlet Key (immutable)", "tide");
  fill("Confirm Hushlet Key", "tide");
  fill("Enter hushlet...", "pier 4 at dawn");
  await press("Save");
  expect(dialog()).not.toBeInTheDocument();
  await sealSelection("map");
  expect(screen.queryByPlaceholderText(/Hushlet Key/)).not.toBeInTheDocument();
  fill("Enter hushlet...", "the old map");
  await press("Save");
  await saveShortcut();

  const [note] = savedNotes();
  expect(note.hushletKeyHash).toBe(hexOf("tide"));
  expect(note.content).toBe(
    `<p>Meet at the ${rendered("harbour", fakeSealed("pier 4 at dawn", "tide"))}, bring the ${rendered("map", fakeSealed("the old map", "tide"))}</p>`,
  );
  expect(saved).not.toContain("pier 4");

  await lockAndUnlock();
  await clickSealed(0);
  expect(dialog()).toHaveTextContent("harbour");
  fill("Hushlet Key...", "tidal");
  await press("Reveal");
  expect(dialog()).toHaveTextContent("Incorrect Key.");
  fill("Hushlet Key...", "tide");
  await press("Reveal");
  expect(screen.getByTestId("revealed-secret")).toHaveTextContent("pier 4 at dawn");
  await press("Close");

  await clickSealed(1);
  expect(screen.getByTestId("revealed-secret")).toHaveTextContent("the old map");
  // A reveal changes no content: locking asks nothing.
  await press("Close");
  await press("Lock");
  expect(callsOf("plugin:dialog|message")).toHaveLength(0);
});

describe("a passage pasted from another note", () => {
  const foreign = sealedSpan("pasted", fakeSealed("from elsewhere", "alpha"));

  it("opens with its own key where the receiving note has another, and the note keeps its hash and remembered key", async () => {
    await renderUnlocked(JSON.stringify([{ id: "2", title: "B", content: "<p>Start</p>", hushletKeyHash: hexOf("beta") }]));
    // The note's own key, remembered by a seal in it.
    await sealSelection("Start");
    fill("Hushlet Key...", "beta");
    fill("Enter hushlet...", "own secret");
    await press("Save");
    act(() => void editor().commands.insertContent(foreign));

    await clickSealed(1);
    expect(screen.queryByTestId("revealed-secret")).not.toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    fill("Hushlet Key...", "guess");
    await press("Reveal");
    expect(dialog()).toHaveTextContent("Incorrect Key.");
    fill("Hushlet Key...", "alpha");
    await press("Reveal");
    expect(screen.getByTestId("revealed-secret")).toHaveTextContent("from elsewhere");
    await press("Close");

    // The note's key is still beta, and still remembered: its own passage
    // opens at once and a seal asks for no key.
    await clickSealed(0);
    expect(screen.getByTestId("revealed-secret")).toHaveTextContent("own secret");
    await press("Close");
    await saveShortcut();
    expect(savedNotes()[0].hushletKeyHash).toBe(hexOf("beta"));
    expect(savedNotes()[0].content).toContain(fakeSealed("from elsewhere", "alpha"));
  });

  it("gives its key to a receiving note without one, and the next save writes that hash", async () => {
    await renderUnlocked(JSON.stringify([{ id: "3", title: "C", content: "<p>Start</p>" }]));
    act(() => void editor().commands.insertContent(foreign));
    await clickSealed();
    fill("Hushlet Key...", "guess");
    await press("Reveal");
    fill("Hushlet Key...", "alpha");
    await press("Reveal");
    expect(screen.getByTestId("revealed-secret")).toHaveTextContent("from elsewhere");
    await press("Close");
    await saveShortcut();
    expect(savedNotes()[0].hushletKeyHash).toBe(hexOf("alpha"));

    // The key is now the note's: sealing needs no typing.
    await sealSelection("Start");
    expect(screen.queryByPlaceholderText(/Hushlet Key/)).not.toBeInTheDocument();
  });
});

it("a passage without sealed text does nothing on Reveal, and opening it leaves a remembered key remembered", async () => {
  await renderUnlocked(
    JSON.stringify([{ id: "1", title: "A", content: `<p>Intro text ${sealedSpan("bare")}</p>`, hushletKeyHash: hexOf("tide") }]),
  );
  await clickSealed();
  fill("Hushlet Key...", "tide");
  await press("Reveal");
  expect(callsOf("decrypt_secret")).toEqual([]);
  expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  await press("Close");

  await sealSelection("Intro");
  fill("Hushlet Key...", "tide");
  fill("Enter hushlet...", "hidden");
  await press("Save");
  await clickSealed(1);
  expect(callsOf("decrypt_secret")).toEqual([{ ciphertext: "", key: "tide" }]);
  await press("Close");
  await sealSelection("text");
  expect(screen.queryByPlaceholderText(/Hushlet Key/)).not.toBeInTheDocument();
});

describe("a selection holding an image or an earlier sealed passage", () => {
  const IMAGE = "data:image/png;base64,iVBORw0KGgo=";
  const note = () =>
    JSON.stringify([
      {
        id: "1",
        title: "A",
        content: `<p>Look <img src="${IMAGE}"> here ${sealedSpan("old", fakeSealed("kept", "tide"))} there</p>`,
        hushletKeyHash: hexOf("tide"),
      },
    ]);
  const kinds = () => {
    const found: string[] = [];
    editor().state.doc.descendants((node) => void (node.isLeaf && found.push(node.isText ? node.text! : node.type.name)));
    return found;
  };

  it("is not sealed: the dialog says why, Save stays disabled, and everything stays in the note", async () => {
    await renderUnlocked(note());
    const size = editor().state.doc.content.size;
    act(() => void editor().chain().focus().setTextSelection({ from: 1, to: size - 1 }).run());
    fireEvent.click(await screen.findByRole("button", { name: "Hushlet" }));
    expect(dialog()).toHaveTextContent("Only text can be sealed: leave images and sealed hushlets out of the selection.");
    fill("Hushlet Key...", "tide");
    fill("Enter hushlet...", "something else");
    expect(within(dialog()!).getByRole("button", { name: "Save" })).toBeDisabled();
    await press("Cancel");
    expect(kinds()).toEqual(["Look ", "image", " here ", "hushletNode", " there"]);
    expect(callsOf("encrypt_secret")).toEqual([]);
  });

  it("text beside them seals as before and leaves them where they are", async () => {
    await renderUnlocked(note());
    await sealSelection("here");
    fill("Hushlet Key...", "tide");
    fill("Enter hushlet...", "hidden");
    expect(screen.queryByTestId("seal-refusal")).not.toBeInTheDocument();
    await press("Save");
    expect(kinds()).toEqual(["Look ", "image", " ", "hushletNode", " ", "hushletNode", " there"]);
  });
});

it("wrong keys in the seal dialog lock the reveal in the real pane", async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  await renderUnlocked(
    JSON.stringify([{ id: "1", title: "A", content: `<p>Intro ${sealedSpan("old", fakeSealed("kept", "tide"))}</p>`, hushletKeyHash: hexOf("tide") }]),
  );
  await sealSelection("Intro");
  fill("Enter hushlet...", "hidden");
  for (const key of ["a", "b", "c"]) {
    fill("Hushlet Key...", key);
    await press("Save");
  }
  await press("Cancel");
  await clickSealed();
  expect(screen.getByPlaceholderText("Hushlet Key...")).toBeDisabled();
  await act(() => void vi.advanceTimersByTime(1000));
  expect(dialog()).toHaveTextContent("尝试次数过多，请在 29 秒后重试。");
});
