import { act, fireEvent, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { translator } from "../i18n/translator";
import { callsOf, deferred, on } from "../test/fakeBridge";
import { hexOf as hex } from "../test/instantSha256";
import { fakeSealed, installSecretCommands, renderSecretsPane, watchSelections } from "../test/fakeSecrets";

vi.mock("./sha256Hex", () => import("../test/instantSha256"));

const NOTE = { id: "1", title: "Plans", content: "<p>Meet at the harbour</p>" };

const keyField = () => screen.queryByPlaceholderText("Hushlet Key (immutable)") ?? screen.queryByPlaceholderText("Hushlet Key...");
const confirmField = () => screen.queryByPlaceholderText("Confirm Hushlet Key");
const secretField = () => screen.getByPlaceholderText("Enter hushlet...");
const saveButton = () => screen.getByRole("button", { name: "Save" });
const type = (field: HTMLElement | null, value: string) => fireEvent.change(field!, { target: { value } });
const save = () => act(async () => void fireEvent.click(saveButton()));
const refusal = () => screen.queryByTestId("seal-refusal");
const lockoutBanner = () => screen.queryByText(/尝试次数过多/);
const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

beforeEach(installSecretCommands);

describe("the first seal in a note", () => {
  it("needs the key twice, stores its hash, remembers it, and seals what the text area holds", async () => {
    const pane = renderSecretsPane([NOTE]);
    await pane.openSeal("harbour");

    expect(screen.getByRole("dialog")).toHaveTextContent("Seal Hushlet");
    expect(screen.getByRole("dialog")).toHaveTextContent("harbour");
    expect(screen.getByText("Hushlet Key (immutable)", { selector: "p" })).toBeInTheDocument();
    expect(secretField()).toHaveValue("harbour");
    expect(secretField()).toHaveFocus();
    expect(saveButton()).toBeDisabled();

    type(keyField(), "tide 7");
    expect(saveButton()).toBeDisabled();
    type(confirmField(), "tide 8");
    type(secretField(), "pier 4, at dawn");
    await save();
    expect(screen.getByRole("alert")).toHaveTextContent("Keys do not match!");
    expect(callsOf("encrypt_secret")).toEqual([]);
    expect(pane.note().hushletKeyHash).toBeUndefined();

    type(confirmField(), "tide 7");
    await save();
    expect(pane.note().hushletKeyHash).toBe(hex("tide 7"));
    expect(pane.note().hushletKeyHash).toMatch(/^[0-9a-f]{64}$/);
    expect(pane.space.keys.get("1")).toBe("tide 7");
    expect(callsOf("encrypt_secret")).toEqual([{ plaintext: "pier 4, at dawn", key: "tide 7" }]);
    expect(pane.space.sealed).toEqual([{ coverText: "harbour", encryptedSecret: fakeSealed("pier 4, at dawn", "tide 7") }]);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("a second seal in that note shows no key fields and uses the remembered key", async () => {
    const pane = renderSecretsPane([NOTE]);
    await pane.openSeal("one");
    type(keyField(), "k");
    type(confirmField(), "k");
    type(secretField(), "1");
    await save();

    await pane.openSeal("two");
    expect(screen.queryAllByPlaceholderText(/Hushlet Key|Confirm/)).toEqual([]);
    type(secretField(), "2");
    expect(saveButton()).toBeEnabled();
    await save();
    expect(callsOf("encrypt_secret")[1]).toEqual({ plaintext: "2", key: "k" });
    expect(pane.space.sealed[1].coverText).toBe("two");
    expect(pane.note().hushletKeyHash).toBe(hex("k"));
  });
});

describe("a note with a key hash after lock and unlock", () => {
  it("asks once for the key, refuses a wrong one without encrypt_secret, and seals with the right one", async () => {
    const pane = renderSecretsPane([{ ...NOTE, hushletKeyHash: hex("tide") }]);
    await pane.lock();
    await pane.unlock();
    await pane.openSeal("harbour");

    expect(screen.getByText("Verify your Hushlet Key")).toBeInTheDocument();
    expect(screen.getByPlaceholderText("Hushlet Key...")).toBeInTheDocument();
    expect(confirmField()).not.toBeInTheDocument();

    type(keyField(), "tidal");
    type(secretField(), "pier 4");
    await save();
    expect(screen.getByRole("alert")).toHaveTextContent("Incorrect Key.");
    expect(callsOf("encrypt_secret")).toEqual([]);
    expect(pane.space.keys.size).toBe(0);

    type(keyField(), "tide");
    await save();
    expect(callsOf("encrypt_secret")).toEqual([{ plaintext: "pier 4", key: "tide" }]);
    expect(pane.space.keys.get("1")).toBe("tide");
    expect(pane.note().hushletKeyHash).toBe(hex("tide"));
  });
});

describe("keys are taken exactly as typed", () => {
  it.each([
    ["a trailing blank", "tide ", "Incorrect Key."],
    ["a leading blank", " tide", "Incorrect Key."],
    ["other letter case", "Tide", "Incorrect Key."],
  ])("against the hash of 'tide', %s is another key", async (_, typed, message) => {
    await renderSecretsPane([{ ...NOTE, hushletKeyHash: hex("tide") }]).openSeal("x");
    type(keyField(), typed);
    type(secretField(), "y");
    await save();
    expect(screen.getByRole("alert")).toHaveTextContent(message);
    expect(callsOf("encrypt_secret")).toEqual([]);
  });

  it("a first key with a trailing blank is hashed and sent with it", async () => {
    const pane = renderSecretsPane([NOTE]);
    await pane.openSeal("x");
    type(keyField(), "tide ");
    type(confirmField(), "tide");
    type(secretField(), "y");
    await save();
    expect(screen.getByRole("alert")).toHaveTextContent("Keys do not match!");
    type(confirmField(), "tide ");
    await save();
    expect(pane.note().hushletKeyHash).toBe(hex("tide "));
    expect(callsOf("encrypt_secret")[0].key).toBe("tide ");
  });

  it.each([
    ["a key of blanks", "   ", "   ", "secret"],
    ["a confirmation of blanks", "k", "  ", "secret"],
    ["a secret of blanks", "k", "k", " \n "],
  ])("%s keeps Save disabled", async (_, key, confirmation, secret) => {
    await renderSecretsPane([NOTE]).openSeal("x");
    type(keyField(), key);
    type(confirmField(), confirmation);
    type(secretField(), secret);
    expect(saveButton()).toBeDisabled();
  });
});

describe("sealing fails or is left", () => {
  it("a failed encrypt_secret shows 'Encryption failed', also once the key block is hidden; hash and key stay", async () => {
    on("encrypt_secret", () => {
      throw "Key derivation failed: out of memory";
    });
    const pane = renderSecretsPane([NOTE]);
    await pane.openSeal("harbour");
    type(keyField(), "k");
    type(confirmField(), "k");
    type(secretField(), "pier 4");
    await save();

    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Encryption failed");
    expect(keyField()).not.toBeInTheDocument();
    expect(pane.note().hushletKeyHash).toBe(hex("k"));
    expect(pane.space.keys.get("1")).toBe("k");
    expect(pane.space.sealed).toEqual([]);
    expect(secretField()).toHaveValue("pier 4");
  });

  it("each opening starts from the new selection with nothing typed before", async () => {
    const pane = renderSecretsPane([NOTE]);
    await pane.openSeal("first");
    type(keyField(), "k");
    type(confirmField(), "other");
    type(secretField(), "changed");
    await save();
    expect(screen.getByRole("alert")).toHaveTextContent("Keys do not match!");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    await pane.openSeal("second");
    expect(keyField()).toHaveValue("");
    expect(confirmField()).toHaveValue("");
    expect(secretField()).toHaveValue("second");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(callsOf("encrypt_secret")).toEqual([]);
  });
});

describe("a secret that would stay readable as its own cover", () => {
  it.each([
    ["en", "The hushlet must differ from the plaintext, which stays readable in the note."],
    ["zh", "寂笺不能与明文相同：明文会留在手记中，任何人都能看到。"],
  ])("keeps Save disabled while the trimmed secret equals the cover, and says why (%s)", async (language, line) => {
    translator().change_language(language);
    const pane = renderSecretsPane([NOTE]);
    await pane.openSeal("my pin is 8812");
    const [key, confirmation] = screen.getByRole("dialog").querySelectorAll("input");
    const secret = screen.getByRole("dialog").querySelector("textarea");
    type(key, "k");
    type(confirmation, "k");

    for (const same of ["my pin is 8812", "  my pin is 8812 \n"]) {
      type(secret, same);
      expect(refusal()).toHaveTextContent(line);
      expect(screen.getAllByRole("button").at(-1)).toBeDisabled();
    }
    await act(async () => void fireEvent.click(screen.getAllByRole("button").at(-1)!));
    expect(callsOf("encrypt_secret")).toEqual([]);

    type(secret, "8812");
    expect(refusal()).not.toBeInTheDocument();
    await act(async () => void fireEvent.click(screen.getAllByRole("button").at(-1)!));
    expect(pane.space.sealed).toEqual([{ coverText: "my pin is 8812", encryptedSecret: fakeSealed("8812", "k") }]);
  });

  it("a blank secret says nothing more than the disabled Save", async () => {
    await renderSecretsPane([NOTE]).openSeal("x");
    type(secretField(), "  ");
    expect(refusal()).not.toBeInTheDocument();
    expect(saveButton()).toBeDisabled();
  });
});

it("a selection that also holds images or sealed passages cannot be sealed, and the dialog says why", async () => {
  const pane = renderSecretsPane([NOTE]);
  await pane.openSeal("around the picture", false);
  type(keyField(), "k");
  type(confirmField(), "k");
  type(secretField(), "changed");
  expect(refusal()).toHaveTextContent("Only text can be sealed: leave images and sealed hushlets out of the selection.");
  expect(saveButton()).toBeDisabled();
  await save();
  expect(callsOf("encrypt_secret")).toEqual([]);
  expect(pane.note().hushletKeyHash).toBeUndefined();
});

describe("wrong keys in the seal dialog count in the reveal's back-off", () => {
  beforeEach(() => vi.useFakeTimers());
  const SEALED_NOTE = { ...NOTE, hushletKeyHash: hex("tide") };
  const FRESH_NOTE = { id: "2", title: "Fresh", content: "" };
  const PASSAGE = { coverText: "harbour", encryptedSecret: fakeSealed("pier 4", "tide") };

  async function wrongSeal(key: string) {
    type(keyField(), key);
    await save();
  }

  it("three wrong seal keys lock the reveal of every note, and the seal refuses keys with the same banner", async () => {
    const pane = renderSecretsPane([SEALED_NOTE, FRESH_NOTE]);
    await pane.openSeal("x");
    type(secretField(), "y");
    await wrongSeal("a");
    await wrongSeal("b");
    expect(keyField()).toBeEnabled();
    await wrongSeal("c");
    expect(keyField()).toBeDisabled();
    expect(saveButton()).toBeDisabled();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    await wait(1000);
    expect(lockoutBanner()).toHaveTextContent("尝试次数过多，请在 29 秒后重试。");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));

    await pane.openReveal(PASSAGE);
    expect(keyField()).toBeDisabled();
    expect(lockoutBanner()).toBeInTheDocument();
    await pane.closeReveal();

    // The right key typed now is not tried, and nothing is remembered.
    await pane.openSeal("x");
    type(keyField(), "tide");
    type(secretField(), "y");
    expect(saveButton()).toBeDisabled();
    await save();
    expect(callsOf("encrypt_secret")).toEqual([]);
    expect(pane.space.keys.size).toBe(0);

    await wait(29_000);
    expect(lockoutBanner()).not.toBeInTheDocument();
    expect(keyField()).toBeEnabled();
    await save();
    expect(pane.space.keys.get("1")).toBe("tide");
  });

  it("during a reveal lockout a first seal, which tests no key, goes ahead; a key test in a note with a hash waits", async () => {
    const pane = renderSecretsPane([SEALED_NOTE, FRESH_NOTE]);
    await pane.openReveal(PASSAGE);
    for (const key of ["a", "b", "c"]) {
      fireEvent.change(keyField()!, { target: { value: key } });
      await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Reveal" })));
    }
    await pane.closeReveal();
    await pane.select("2");
    await pane.openSeal("x");
    await wait(1000);
    expect(lockoutBanner()).not.toBeInTheDocument();
    expect(keyField()).toBeEnabled();
    expect(confirmField()).toBeEnabled();
    type(keyField(), "fresh");
    type(confirmField(), "fresh");
    type(secretField(), "y");
    await save();
    expect(pane.note("2").hushletKeyHash).toBe(hex("fresh"));
    expect(pane.space.keys.get("2")).toBe("fresh");
    expect(callsOf("encrypt_secret")).toEqual([{ plaintext: "y", key: "fresh" }]);

    await pane.select("1");
    await pane.openSeal("x");
    expect(lockoutBanner()).toBeInTheDocument();
    expect(keyField()).toBeDisabled();
  });

  it("a key remembered before the lockout still seals in its note, without being tried again", async () => {
    const pane = renderSecretsPane([SEALED_NOTE, { ...FRESH_NOTE, hushletKeyHash: hex("other") }]);
    await pane.openReveal(PASSAGE);
    fireEvent.change(keyField()!, { target: { value: "tide" } });
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Reveal" })));
    await pane.closeReveal();
    await pane.select("2");
    await pane.openSeal("x");
    type(secretField(), "y");
    for (const key of ["a", "b", "c"]) await wrongSeal(key);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));

    await pane.select("1");
    await pane.openSeal("x");
    expect(keyField()).not.toBeInTheDocument();
    type(secretField(), "y");
    await save();
    expect(callsOf("encrypt_secret")).toEqual([{ plaintext: "y", key: "tide" }]);
    expect(pane.space.keys).toEqual(new Map([["1", "tide"]]));
  });

  it("an answer that arrives once a lockout has begun is held back: no plaintext, no remembered key", async () => {
    const pane = renderSecretsPane([SEALED_NOTE]);
    const slow = deferred<string>();
    on("decrypt_secret", () => slow.promise);
    await pane.openSeal("x");
    type(secretField(), "y");
    await wrongSeal("a");
    await wrongSeal("b");
    // Both dialogs at once, so the lockout can begin while the reveal waits.
    await pane.openReveal(PASSAGE);
    const [sealDialog, revealDialog] = screen.getAllByRole("dialog");
    fireEvent.change(revealDialog.querySelector("input")!, { target: { value: "tide" } });
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Reveal" })));
    expect(callsOf("decrypt_secret")).toHaveLength(1);

    type(sealDialog.querySelector("input"), "c");
    await act(async () => void fireEvent.click(within(sealDialog).getByRole("button", { name: "Save" })));
    await act(async () => slow.resolve("pier 4"));
    expect(screen.queryByTestId("revealed-secret")).not.toBeInTheDocument();
    expect(pane.space.keys.size).toBe(0);
  });
});

describe("a secret typed and perhaps selected in the text area", () => {
  it.each([
    ["Cancel", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" }))],
    ["a seal", () => save()],
  ])("leaves the desktop's selection when the dialog closes by %s", async (_, close) => {
    const pane = renderSecretsPane([NOTE]);
    await pane.openSeal("harbour");
    type(keyField(), "k");
    type(confirmField(), "k");
    type(secretField(), "pier 4");
    const taken = watchSelections();
    await act(async () => void close());
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(taken).toContainEqual({ text: "", image: true });
    expect(taken.filter((range) => range.text !== "")).toEqual([]);
  });
});
