import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { resetBridge } from "./fakeBridge";
import { NOTE_LIST_HEIGHT } from "./layout";
import { install_translator } from "../i18n/translator";
import { reset_cold_start } from "../startup/coldStart";

vi.mock("../bridge", () => import("./fakeBridge"));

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
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});
