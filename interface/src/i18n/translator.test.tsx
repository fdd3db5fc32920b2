import { act, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import App from "../App";
import { renderApp, submitPassword } from "../test/appHelpers";
import { callsOf, on } from "../test/fakeBridge";
import { en, zh } from "./tables";
import { Translator, choose_language, install_translator, stored_language, translator } from "./translator";

const titles = () => callsOf("plugin:window|set_title");

describe("translation tables", () => {
  it("hold the same keys in both languages, each with a text", () => {
    expect(Object.keys(en)).toHaveLength(99);
    expect(Object.keys(zh).sort()).toEqual(Object.keys(en).sort());
    for (const table of [en, zh]) for (const text of Object.values(table)) expect(text).not.toBe("");
  });
});

describe("translate", () => {
  it.each([
    ["en", "Too many attempts. Retry in 29s."],
    ["zh", "尝试次数过多，请在 29 秒后重试。"],
  ])("fills {{time}} in %s and changes nothing else", (language, text) => {
    expect(new Translator(language).translate("unlock.lockout", { time: 29 })).toBe(text);
  });

  it("inserts values unchanged, without escaping", () => {
    expect(new Translator("en").translate("unlock.lockout", { time: "<b>&amp;" })).toBe(
      "Too many attempts. Retry in <b>&amp;s.",
    );
  });

  it("falls back to English, then to the key itself", () => {
    const service = new Translator("zh", { en: { "only.en": "English only" }, zh: {} });
    expect(service.translate("only.en")).toBe("English only");
    expect(service.translate("nowhere.key")).toBe("nowhere.key");
    expect(new Translator("fr").translate("unlock.button")).toBe("Unlock");
  });

  it("keeps multi-line texts as lines", () => {
    expect(new Translator("en").translate("app.switchConfirmMsg").split("\n")).toEqual([
      "The current space will be locked and you will be switched to the new space.",
      "Do you want to continue?",
    ]);
  });
});

describe("stored language and window title", () => {
  it.each([
    [null, "en", "Tolvenar", "Unlock"],
    ["", "en", "Tolvenar", "Unlock"],
    ["zh", "zh", "托文纳", "解锁"],
    ["fr", "fr", "Tolvenar", "Unlock"],
  ])("stored %j: language %s, title %s, first drawing %s", async (stored, language, title, button) => {
    if (stored !== null) localStorage.setItem("tolvenar-lang", stored);
    install_translator(stored_language(localStorage));
    expect(translator().language).toBe(language);
    render(<App />);
    expect(await screen.findByRole("button", { name: button })).toBeInTheDocument();
    expect(titles()[0]).toEqual({ label: "main", value: title });
  });

  it("switching to Chinese redraws at once, retitles the window and is remembered", async () => {
    render(<App />);
    await screen.findByRole("button", { name: "Unlock" });
    act(() => choose_language("zh"));
    expect(screen.getByRole("button", { name: "解锁" })).toBeInTheDocument();
    await waitFor(() => expect(titles().at(-1)).toEqual({ label: "main", value: "托文纳" }));
    expect(titles()).toHaveLength(2);
    expect(localStorage.getItem("tolvenar-lang")).toBe("zh");
  });

  it("a language change while unlocked keeps the open space and does not repeat the hand-off", async () => {
    on("load_vault", () => JSON.stringify([{ id: "1", title: "Kept title", content: "<p>x</p>" }]));
    await renderApp();
    await submitPassword("pw");
    act(() => choose_language("zh"));
    expect(screen.getByText("Kept title")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "锁定" })).toBeInTheDocument();
    expect(callsOf("frontend_is_ready")).toHaveLength(1);
    expect(callsOf("check_vault_exists")).toHaveLength(1);
  });

  it("a failed title request is written to the console and the page goes on", async () => {
    on("plugin:window|set_title", () => {
      throw "Command plugin:window|set_title not allowed by ACL";
    });
    render(<App />);
    await screen.findByRole("button", { name: "Unlock" });
    expect(console.error).toHaveBeenCalledWith(
      "Failed to set window title or menu:",
      "Command plugin:window|set_title not allowed by ACL",
    );
  });
});
