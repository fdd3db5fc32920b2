import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import UnlockScreen from "./UnlockScreen";

const ERROR = "Invalid password or corrupted space.";

function setup({ isVaultExists = true, error = ERROR, answer = { success: false, error: ERROR } as object } = {}) {
  const onUnlock = vi.fn(async () => answer);
  const onCreate = vi.fn(async () => answer);
  const view = render(<UnlockScreen isVaultExists={isVaultExists} onUnlock={onUnlock as never} onCreate={onCreate as never} error={error} />);
  return { onUnlock, onCreate, view };
}

const passwordField = () => screen.getByPlaceholderText("Space password...");
const button = () => screen.getByRole("button");
const banner = () => screen.queryByText(/Too many attempts/);

async function attempt(password = "wrong", confirmation?: string) {
  fireEvent.change(passwordField(), { target: { value: password } });
  if (confirmation !== undefined) {
    fireEvent.change(screen.getByPlaceholderText("Confirm password..."), { target: { value: confirmation } });
  }
  await act(async () => void fireEvent.submit(passwordField().closest("form")!));
}

const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe("unlock screen submissions", () => {
  it("passes the password exactly as typed, spaces included", async () => {
    const { onUnlock } = setup({ error: "", answer: { success: true } });
    await attempt("  pass word ");
    expect(onUnlock).toHaveBeenCalledWith("  pass word ");
  });

  it("a blank password calls nothing and counts nothing, clearing only the mismatch line", async () => {
    const { onCreate } = setup({ isVaultExists: false, error: "" });
    await attempt("a", "b");
    expect(screen.getByRole("alert")).toHaveTextContent("Passwords do not match.");
    await attempt("   ", "   ");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(onCreate).not.toHaveBeenCalled();
  });

  it("keeps the session's error text when a blank password is submitted", async () => {
    const { onUnlock } = setup();
    await attempt("");
    expect(onUnlock).not.toHaveBeenCalled();
    expect(screen.getByRole("alert")).toHaveTextContent(ERROR);
  });

  it.each([
    ["Secret", "secret"],
    ["secret", "secret "],
  ])("create mode refuses %j against %j without a call or a count", async (password, confirmation) => {
    vi.useFakeTimers();
    const { onCreate } = setup({ isVaultExists: false, error: "" });
    for (let i = 0; i < 3; i += 1) await attempt(password, confirmation);
    expect(screen.getByRole("alert")).toHaveTextContent("Passwords do not match.");
    expect(onCreate).not.toHaveBeenCalled();
    expect(passwordField()).toBeEnabled();
  });

  it("create mode shows its subtitle and button and calls onCreate once the two match", async () => {
    const { onCreate } = setup({ isVaultExists: false, error: "", answer: { success: true } });
    expect(screen.getByText("Create Space", { selector: "p" })).toBeInTheDocument();
    expect(button()).toHaveTextContent("Create Space");
    await attempt("same", "same");
    expect(onCreate).toHaveBeenCalledWith("same");
  });
});

describe("attempt back-off", () => {
  beforeEach(() => vi.useFakeTimers());

  it("the first two failures show only the error line; the third locks for 30 s", async () => {
    setup();
    await attempt();
    await attempt();
    expect(screen.getByRole("alert")).toHaveTextContent(ERROR);
    expect(passwordField()).toBeEnabled();

    await attempt();
    expect(passwordField()).toBeDisabled();
    expect(button()).toBeDisabled();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(banner()).not.toBeInTheDocument();
    await wait(1000);
    expect(banner()).toHaveTextContent("Too many attempts. Retry in 29s.");
    await wait(27_000);
    expect(banner()).toHaveTextContent("Retry in 2s.");
    await wait(1000);
    expect(banner()).toHaveTextContent("Retry in 1s.");
    await wait(1000);
    expect(banner()).not.toBeInTheDocument();
    expect(passwordField()).toBeEnabled();
    expect(screen.getByRole("alert")).toHaveTextContent(ERROR);
  });

  it.each([
    [4, 29],
    [5, 59],
    [9, 59],
    [10, 299],
    [12, 299],
  ])("failure %i starts the banner at %i", async (failures, first) => {
    const { onUnlock } = setup();
    for (let n = 1; n <= failures; n += 1) {
      await attempt();
      // Wait out any lockout before the next attempt.
      if (n < failures) await wait(300_000);
    }
    expect(onUnlock).toHaveBeenCalledTimes(failures);
    await wait(1000);
    expect(banner()).toHaveTextContent(`Retry in ${first}s.`);
  });

  it("a failed create shows App's text and is not counted: the form never locks", async () => {
    const saveFailure = "Failed to save vault: Permission denied (os error 13)";
    const { onCreate } = setup({ isVaultExists: false, error: saveFailure, answer: { success: false, error: saveFailure } });
    for (let n = 0; n < 4; n += 1) await attempt("pw", "pw");
    await wait(1000);
    expect(onCreate).toHaveBeenCalledTimes(4);
    expect(banner()).not.toBeInTheDocument();
    expect(passwordField()).toBeEnabled();
    expect(screen.getByRole("alert")).toHaveTextContent(saveFailure);
  });

  it("a newer-version answer shows its banner, disables the form and counts nothing", async () => {
    const { onUnlock } = setup({ error: "ERROR_NEWER_VERSION: v2", answer: { success: false, error: "ERROR_NEWER_VERSION: v2" } });
    await attempt();
    expect(screen.getByText("Created by a newer app version. Please update.")).toBeInTheDocument();
    expect(screen.queryByText(/ERROR_NEWER_VERSION/)).not.toBeInTheDocument();
    expect(passwordField()).toBeDisabled();
    expect(button()).toBeDisabled();
    await wait(5000);
    expect(banner()).not.toBeInTheDocument();
    expect(onUnlock).toHaveBeenCalledTimes(1);
  });

  it("an answer without success false counts as no failure", async () => {
    setup({ error: "", answer: {} });
    for (let n = 0; n < 3; n += 1) await attempt();
    expect(passwordField()).toBeEnabled();
  });
});
