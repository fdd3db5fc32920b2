import { act, createEvent, fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { translator } from "../i18n/translator";
import { backendLog, callsOf, deferred, on } from "../test/fakeBridge";
import { hexOf as hex } from "../test/instantSha256";
import { fakeSealed, installSecretCommands, renderSecretsPane, watchSelections, WRONG_KEY } from "../test/fakeSecrets";

vi.mock("./sha256Hex", () => import("../test/instantSha256"));

const SECRET = { coverText: "harbour", encryptedSecret: fakeSealed("pier 4, at dawn", "tide") };
const SEALED_NOTE = { id: "1", title: "Plans", content: "", hushletKeyHash: hex("tide") };
const OTHER_NOTE = { id: "2", title: "Other", content: "" };

const keyField = () => screen.queryByPlaceholderText("Hushlet Key...");
const revealButton = () => screen.queryByRole("button", { name: "Reveal" });
const revealed = () => screen.queryByTestId("revealed-secret");
const lockoutBanner = () => screen.queryByText(/尝试次数过多/);
const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

async function attempt(key: string) {
  fireEvent.change(keyField()!, { target: { value: key } });
  await act(async () => void fireEvent.click(revealButton()!));
}

beforeEach(installSecretCommands);

describe("manual reveal", () => {
  it("shows the plaintext, remembers the key and keeps the note's hash", async () => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    expect(screen.getByRole("dialog")).toHaveTextContent("Reveal Hushlet");
    expect(screen.getByRole("dialog")).toHaveTextContent("harbour");
    expect(keyField()).toHaveFocus();
    expect(revealButton()).toBeDisabled();

    await attempt("tide");
    expect(revealed()).toHaveTextContent("pier 4, at dawn");
    expect(keyField()).not.toBeInTheDocument();
    expect(revealButton()).not.toBeInTheDocument();
    expect(pane.space.keys.get("1")).toBe("tide");
    expect(pane.note().hushletKeyHash).toBe(hex("tide"));
    expect(callsOf("decrypt_secret")[0]).toEqual({ ciphertext: SECRET.encryptedSecret, key: "tide" });
  });

  it("Enter in the key field reveals; a blank key does nothing", async () => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    fireEvent.change(keyField()!, { target: { value: "  " } });
    await act(async () => void fireEvent.keyDown(keyField()!, { key: "Enter" }));
    expect(callsOf("decrypt_secret")).toEqual([]);
    fireEvent.change(keyField()!, { target: { value: "tide" } });
    await act(async () => void fireEvent.keyDown(keyField()!, { key: "Enter" }));
    expect(revealed()).toHaveTextContent("pier 4, at dawn");
  });

  it("a key other than the note's opens a passage sealed under it, leaving the note's hash and remembered key alone", async () => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal({ coverText: "moved", encryptedSecret: fakeSealed("from another note", "alpha") });
    await attempt("alpha");
    expect(revealed()).toHaveTextContent("from another note");
    expect(pane.space.keys.size).toBe(0);
    expect(pane.note().hushletKeyHash).toBe(hex("tide"));
  });

  it("a key other than the note's that opens nothing is refused and counted", async () => {
    vi.useFakeTimers();
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    await attempt("tide ");
    expect(screen.getByRole("alert")).toHaveTextContent("Incorrect Key.");
    expect(callsOf("decrypt_secret")).toEqual([{ ciphertext: SECRET.encryptedSecret, key: "tide " }]);
    await attempt("a");
    await attempt("b");
    expect(keyField()).toBeDisabled();
    expect(pane.space.keys.size).toBe(0);
    expect(pane.note().hushletKeyHash).toBe(hex("tide"));
  });

  it.each([
    ["refuses the key", () => Promise.reject(WRONG_KEY)],
    ["fails with something that is not a text", () => Promise.reject({ code: 5 })],
    ["answers something that is not a text", () => 42],
  ])("a key that passes the hash but decrypt_secret %s is an incorrect key", async (_, answer) => {
    on("decrypt_secret", answer);
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    await attempt("tide");
    expect(screen.getByRole("alert")).toHaveTextContent("Incorrect Key.");
    expect(revealed()).not.toBeInTheDocument();
    expect(pane.space.keys.size).toBe(0);
  });

  it("closing resets key, plaintext and error; the secret leaves the page", async () => {
    const pane = renderSecretsPane([SEALED_NOTE, OTHER_NOTE]);
    await pane.openReveal(SECRET);
    await attempt("wrong");
    await pane.closeReveal();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    await pane.select("2");
    await pane.openReveal({ coverText: "x", encryptedSecret: fakeSealed("locker 12", "z") });
    expect(keyField()).toHaveValue("");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();

    await attempt("z");
    expect(revealed()).toHaveTextContent("locker 12");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await act(async () => undefined);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    await pane.openReveal({ coverText: "x", encryptedSecret: fakeSealed("other", "q") });
    expect(document.body.textContent).not.toContain("locker 12");
    expect(keyField()).toHaveValue("");
  });

  it("an answer that arrives after the dialog closed shows nothing and remembers nothing", async () => {
    const pending = deferred<string>();
    on("decrypt_secret", () => pending.promise);
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    await attempt("tide");
    await pane.closeReveal();
    await act(async () => pending.resolve("pier 4, at dawn"));
    expect(pane.space.keys.size).toBe(0);
    expect(document.body.textContent).not.toContain("pier 4");
  });
});

describe("automatic reveal with a remembered key", () => {
  it("opens the secret without typing, and a second passage of the note too", async () => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    await attempt("tide");
    await pane.closeReveal();

    await pane.openReveal({ coverText: "gate", encryptedSecret: fakeSealed("code 1234", "tide") });
    expect(revealed()).toHaveTextContent("code 1234");
    expect(keyField()).not.toBeInTheDocument();
  });

  it("a key that does not open the passage stays remembered, without a message or a count", async () => {
    vi.useFakeTimers();
    const pane = renderSecretsPane([SEALED_NOTE]);
    pane.space.keys.set("1", "tide");
    await pane.openReveal({ coverText: "foreign", encryptedSecret: fakeSealed("x", "elsewhere") });
    await pane.closeReveal();
    await pane.openReveal({ coverText: "foreign", encryptedSecret: fakeSealed("x", "elsewhere") });

    expect(pane.space.keys.get("1")).toBe("tide");
    expect(keyField()).toHaveValue("");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(revealed()).not.toBeInTheDocument();
    // Two manual failures now stay below the first lockout.
    await attempt("wrong");
    await attempt("wrong");
    await wait(1000);
    expect(lockoutBanner()).not.toBeInTheDocument();
    await pane.closeReveal();
    await pane.openReveal(SECRET);
    expect(revealed()).toHaveTextContent("pier 4, at dawn");
  });
});

describe("attempt back-off", () => {
  beforeEach(() => vi.useFakeTimers());

  it("failures 1 and 2 show the error; the 3rd locks 30 s, also after closing and switching notes", async () => {
    const pane = renderSecretsPane([SEALED_NOTE, OTHER_NOTE]);
    await pane.openReveal(SECRET);
    await attempt("a");
    await attempt("b");
    expect(screen.getByRole("alert")).toHaveTextContent("Incorrect Key.");
    expect(keyField()).toBeEnabled();

    await pane.closeReveal();
    await pane.select("2");
    await pane.openReveal({ coverText: "x", encryptedSecret: fakeSealed("y", "z") });
    await attempt("c");
    expect(keyField()).toBeDisabled();
    expect(revealButton()).toBeDisabled();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    await wait(1000);
    expect(lockoutBanner()).toHaveTextContent("尝试次数过多，请在 29 秒后重试。");

    await pane.closeReveal();
    await pane.openReveal(SECRET);
    expect(keyField()).toBeDisabled();
    await wait(29_000);
    expect(lockoutBanner()).not.toBeInTheDocument();
    expect(keyField()).toBeEnabled();
    // The wrong key of a note without a hash stored none.
    expect(pane.note("2").hushletKeyHash).toBeUndefined();
  });

  it.each([
    [3, 29],
    [5, 59],
    [10, 299],
  ])("failure %i first shows %i seconds", async (failures, first) => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    for (let n = 1; n <= failures; n += 1) {
      await attempt("wrong");
      if (n < failures) await wait(300_000);
    }
    await wait(1000);
    expect(lockoutBanner()).toHaveTextContent(`请在 ${first} 秒后重试`);
  });

  it("starts again after lock and unlock", async () => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    for (let n = 0; n < 3; n += 1) await attempt("wrong");
    expect(keyField()).toBeDisabled();
    await pane.lock();
    await pane.unlock();
    await pane.openReveal(SECRET);
    expect(keyField()).toBeEnabled();
    await attempt("wrong");
    await attempt("wrong");
    await wait(1000);
    expect(lockoutBanner()).not.toBeInTheDocument();
  });
});

describe("a secret of a newer format", () => {
  it.each(["en", "zh"])("a newer version shows the fixed banner in %s, disables the field and counts nothing", async (language) => {
    vi.useFakeTimers();
    translator().change_language(language);
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal({ coverText: "new", encryptedSecret: "v2:AAAA" });
    const field = screen.getByRole("dialog").querySelector("input")!;
    fireEvent.change(field, { target: { value: "tide" } });
    await act(async () => void fireEvent.keyDown(field, { key: "Enter" }));
    expect(screen.getByText("此寂笺由更高版本的加密算法生成，请升级软件。")).toBeInTheDocument();
    expect(field).toBeDisabled();
    expect(screen.queryByText(/ERROR_NEWER_VERSION/)).not.toBeInTheDocument();

    await pane.closeReveal();
    await pane.openReveal(SECRET);
    expect(screen.queryByText(/更高版本/)).not.toBeInTheDocument();
    const again = screen.getByRole("dialog").querySelector("input")!;
    for (const key of ["a", "b"]) {
      fireEvent.change(again, { target: { value: key } });
      await act(async () => void fireEvent.keyDown(again, { key: "Enter" }));
    }
    await wait(1000);
    expect(screen.queryByText(/尝试次数过多/)).not.toBeInTheDocument();
    expect(again).toBeEnabled();
  });
});

it("typed keys and revealed text reach no console, backend log or local storage", async () => {
  const pane = renderSecretsPane([OTHER_NOTE]);
  await pane.openSeal("harbour");
  fireEvent.change(screen.getByPlaceholderText("Hushlet Key (immutable)"), { target: { value: "tide" } });
  fireEvent.change(screen.getByPlaceholderText("Confirm Hushlet Key"), { target: { value: "tide" } });
  fireEvent.change(screen.getByPlaceholderText("Enter hushlet..."), { target: { value: "pier 4" } });
  await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Save" })));
  await pane.lock();
  await pane.unlock();
  await pane.openReveal(pane.space.sealed[0]);
  await attempt("wrong");
  await attempt("tide");
  expect(revealed()).toHaveTextContent("pier 4");

  const written = JSON.stringify([
    vi.mocked(console.log).mock.calls,
    vi.mocked(console.warn).mock.calls,
    vi.mocked(console.error).mock.calls,
    backendLog(),
    { ...localStorage },
  ]);
  expect(written).not.toContain("tide");
  expect(written).not.toContain("pier 4");
});

function select(node: Node) {
  const range = document.createRange();
  range.selectNodeContents(node);
  getSelection()!.removeAllRanges();
  getSelection()!.addRange(range);
}

function selectRevealed() {
  select(revealed()!);
  expect(getSelection()!.toString()).toBe("pier 4, at dawn");
}

describe("a revealed secret left selected", () => {
  it.each([
    ["the dialog closes", (pane: ReturnType<typeof renderSecretsPane>) => pane.closeReveal()],
    ["the space locks", (pane: ReturnType<typeof renderSecretsPane>) => pane.lock()],
  ])("is replaced by a selection without text when %s", async (_, leave) => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    await attempt("tide");
    selectRevealed();
    const taken = watchSelections();
    await leave(pane);
    // The desktop keeps the last text the page selected: a selection without text replaces the secret.
    expect(taken).toContainEqual({ text: "", image: true });
    expect(taken.filter((range) => range.text !== "")).toEqual([]);
    expect(getSelection()!.toString()).toBe("");
    expect(document.body).not.toHaveTextContent("pier 4");
  });

  it("a dialog closed without a shown secret leaves the selection alone", async () => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    await attempt("wrong");
    const taken = watchSelections();
    await pane.closeReveal();
    expect(taken).toEqual([]);
  });
});

describe("a revealed secret copied to the clipboard", () => {
  const told = (event: string) =>
    callsOf("plugin:event|emit")
      .filter((call) => call.event === event)
      .map((call) => call.payload);
  const handedBack = () => told("tolvenar:forget-clipboard");
  // Told at the copy, so that every way the program ends can take it off first.
  const copiedSecrets = () => told("tolvenar:secret-copied");

  /** A copy (Ctrl+C) in the page, with the clipboard it would write. */
  function copy() {
    const clipboardData = { setData: vi.fn() };
    const event = createEvent.copy(getSelection()!.anchorNode!, { clipboardData });
    fireEvent(getSelection()!.anchorNode!, event);
    return { clipboardData, event };
  }

  beforeEach(() => on("plugin:event|emit", () => null));

  it.each([
    ["the dialog closes", (pane: ReturnType<typeof renderSecretsPane>) => pane.closeReveal()],
    ["the space locks", (pane: ReturnType<typeof renderSecretsPane>) => pane.lock()],
  ])("puts the selection alone there and is handed back for emptying when %s", async (_, leave) => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    await attempt("tide");
    selectRevealed();
    const { clipboardData, event } = copy();
    expect(clipboardData.setData).toHaveBeenCalledWith("text/plain", "pier 4, at dawn");
    expect(event.defaultPrevented).toBe(true);
    await act(async () => undefined);
    expect(handedBack()).toEqual([]);
    expect(copiedSecrets()).toEqual([hex("pier 4, at dawn")]);

    await leave(pane);
    await act(async () => undefined);
    // Its digest, never the text: the native side empties the clipboard only if it still holds it.
    expect(handedBack()).toEqual([hex("pier 4, at dawn")]);
    expect(JSON.stringify(callsOf("plugin:event|emit"))).not.toContain("pier 4");
  });

  it("is handed back once: a lock after the dialog closed sends nothing more", async () => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    await attempt("tide");
    selectRevealed();
    copy();
    await pane.closeReveal();
    await pane.lock();
    await act(async () => undefined);
    expect(handedBack()).toHaveLength(1);
  });

  it("a copy of other text in the dialog is left as the page copies it, and nothing is handed back", async () => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    await pane.openReveal(SECRET);
    await attempt("tide");
    select(screen.getByRole("dialog").querySelector("h2")!);
    const { clipboardData, event } = copy();
    expect(clipboardData.setData).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(false);
    await pane.closeReveal();
    await act(async () => undefined);
    expect(handedBack()).toEqual([]);
    expect(copiedSecrets()).toEqual([]);
  });
});
