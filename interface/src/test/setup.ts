import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { resetBridge } from "./fakeBridge";
import { install_translator } from "../i18n/translator";
import { reset_cold_start } from "../startup/coldStart";

vi.mock("../bridge", () => import("./fakeBridge"));

// jsdom lays nothing out. The note list draws the rows that fit its scroll
// box, so that box is given the height of a small window (20 rows).
export const NOTE_LIST_HEIGHT = 720;
Object.defineProperty(HTMLElement.prototype, "clientHeight", {
  configurable: true,
  get(this: HTMLElement) {
    return this.localName === "nav" ? NOTE_LIST_HEIGHT : 0;
  },
});

beforeEach(() => {
  resetBridge();
  reset_cold_start();
  localStorage.clear();
  install_translator("en");
  window.confirm = vi.fn(async () => true) as unknown as typeof window.confirm;
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});
