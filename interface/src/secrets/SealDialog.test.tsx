import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { callsOf, on } from "../test/fakeBridge";
import { hexOf as hex } from "../test/instantSha256";
import { fakeSealed, installSecretCommands, renderSecretsPane } from "../test/fakeSecrets";

vi.mock("./sha256Hex", () => import("../test/instantSha256"));

const NOTE = { id: "1", title: "Plans", content: "<p>Meet at the harbour</p>" };

const keyField = () => screen.queryByPlaceholderText("Hushlet Key (immutable)") ?? screen.queryByPlaceholderText("Hushlet Key...");
const confirmField = () => screen.queryByPlaceholderText("Confirm Hushlet Key");
const secretField = () => screen.getByPlaceholderText("Enter hushlet...");
const saveButton = () => screen.getByRole("button", { name: "Save" });
const type = (field: HTMLElement | null, value: string) => fireEvent.change(field!, { target: { value } });
const save = () => act(async () => void fireEvent.click(saveButton()));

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
    await save();
    expect(screen.getByRole("alert")).toHaveTextContent("Keys do not match!");
    expect(callsOf("encrypt_secret")).toEqual([]);
    expect(pane.note().hushletKeyHash).toBeUndefined();

    type(confirmField(), "tide 7");
    type(secretField(), "pier 4, at dawn");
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
    await save();

    await pane.openSeal("two");
    expect(screen.queryAllByPlaceholderText(/Hushlet Key|Confirm/)).toEqual([]);
    expect(saveButton()).toBeEnabled();
    await save();
    expect(callsOf("encrypt_secret")[1]).toEqual({ plaintext: "two", key: "k" });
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
    await save();
    expect(screen.getByRole("alert")).toHaveTextContent("Incorrect Key.");
    expect(callsOf("encrypt_secret")).toEqual([]);
    expect(pane.space.keys.size).toBe(0);

    type(keyField(), "tide");
    await save();
    expect(callsOf("encrypt_secret")).toEqual([{ plaintext: "harbour", key: "tide" }]);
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
    await save();
    expect(screen.getByRole("alert")).toHaveTextContent(message);
    expect(callsOf("encrypt_secret")).toEqual([]);
  });

  it("a first key with a trailing blank is hashed and sent with it", async () => {
    const pane = renderSecretsPane([NOTE]);
    await pane.openSeal("x");
    type(keyField(), "tide ");
    type(confirmField(), "tide");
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
    await save();

    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Encryption failed");
    expect(keyField()).not.toBeInTheDocument();
    expect(pane.note().hushletKeyHash).toBe(hex("k"));
    expect(pane.space.keys.get("1")).toBe("k");
    expect(pane.space.sealed).toEqual([]);
    expect(secretField()).toHaveValue("harbour");
  });

  it("each opening starts from the new selection with nothing typed before", async () => {
    const pane = renderSecretsPane([NOTE]);
    await pane.openSeal("first");
    type(keyField(), "k");
    type(confirmField(), "other");
    await save();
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
