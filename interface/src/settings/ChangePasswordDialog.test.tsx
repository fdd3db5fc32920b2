import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { deferred } from "../test/fakeBridge";
import ChangePasswordDialog from "./ChangePasswordDialog";

const current = () => screen.getByPlaceholderText("Current Password");
const next = () => screen.getByPlaceholderText("New Password");
const confirmation = () => screen.getByPlaceholderText("Confirm New Password");
const submitButton = () => document.querySelectorAll("button")[1];
const line = (role: "alert" | "status") => document.querySelector(`[role="${role}"]`);

function setup(onChangePassword: (current: string, next: string) => Promise<void> = async () => undefined) {
  const change = vi.fn(onChangePassword);
  const onClose = vi.fn();
  const props = { isOpen: true, isLocked: false, onChangePassword: change, onClose };
  const view = render(<ChangePasswordDialog {...props} />);
  return { change, onClose, rerender: (more: Partial<typeof props>) => view.rerender(<ChangePasswordDialog {...props} {...more} />) };
}

function type(fields: [string, string, string]) {
  fireEvent.change(current(), { target: { value: fields[0] } });
  fireEvent.change(next(), { target: { value: fields[1] } });
  fireEvent.change(confirmation(), { target: { value: fields[2] } });
}

const pressEnter = (field: HTMLElement) => act(async () => void fireEvent.keyDown(field, { key: "Enter" }));

describe("the password dialog's checks", () => {
  it.each([
    ["an empty field", ["old", "", "new"], "All password fields are required."],
    ["a new password of blanks only", ["old", "   ", "   "], "All password fields are required."],
    ["a blank current password", [" ", "new", "new"], "All password fields are required."],
    ["a confirmation that differs", ["old", "new", "new "], "New passwords do not match."],
  ] as const)("Enter with %s shows its message and saves nothing", async (_name, fields, message) => {
    const { change } = setup();
    type([...fields]);
    await pressEnter(confirmation());
    expect(line("alert")).toHaveTextContent(message);
    expect(change).not.toHaveBeenCalled();
    expect(current()).toHaveValue(fields[0]);
  });

  it("keeps the button disabled while a field is empty or blank", () => {
    setup();
    type(["old", "  ", "  "]);
    expect(submitButton()).toBeDisabled();
    type(["old", "a", "b"]);
    expect(submitButton()).toBeEnabled();
  });

  it("Enter in the first two fields does nothing", async () => {
    const { change } = setup();
    type(["old", "new", "new"]);
    await pressEnter(current());
    await pressEnter(next());
    expect(change).not.toHaveBeenCalled();
    expect(line("alert")).toBeNull();
  });
});

describe("submitting a password change", () => {
  it("sends the passwords untrimmed, empties the fields at once and closes 1.5 s after success", async () => {
    vi.useFakeTimers();
    const save = deferred<void>();
    const { change, onClose } = setup(() => save.promise);
    type([" old ", " new pass ", " new pass "]);
    await act(async () => void fireEvent.click(submitButton()));
    expect(change).toHaveBeenCalledWith(" old ", " new pass ");
    expect(submitButton()).toHaveTextContent("...");
    expect(submitButton()).toBeDisabled();

    await act(async () => save.resolve());
    expect(line("status")).toHaveTextContent("Password successfully updated.");
    expect([current(), next(), confirmation()].map((field) => (field as HTMLInputElement).value)).toEqual(["", "", ""]);
    expect(submitButton()).toHaveTextContent("Update Password");
    act(() => void vi.advanceTimersByTime(1499));
    expect(onClose).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(line("status")).toBeNull();
  });

  it.each([
    ["the failure's message", new Error("Incorrect current password."), "Incorrect current password."],
    ["a fixed text for a failure without one", "no message", "Failed to update password."],
  ])("a failure shows %s and keeps the fields as typed", async (_name, failure, message) => {
    const { onClose } = setup(async () => {
      throw failure;
    });
    type(["old", "new", "new"]);
    await pressEnter(confirmation());
    expect(line("alert")).toHaveTextContent(message);
    expect([current(), next(), confirmation()].map((field) => (field as HTMLInputElement).value)).toEqual(["old", "new", "new"]);
    expect(submitButton()).toBeEnabled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it("a new attempt clears the previous message", async () => {
    setup(async () => {
      throw new Error("Failed to update space data.");
    });
    type(["old", "new", "new"]);
    await pressEnter(confirmation());
    fireEvent.change(confirmation(), { target: { value: "other" } });
    await pressEnter(confirmation());
    expect(document.querySelectorAll('[role="alert"]')).toHaveLength(1);
    expect(line("alert")).toHaveTextContent("New passwords do not match.");
  });
});

describe("what the dialog keeps", () => {
  it("keeps fields and messages while closed, and empties the fields when the space locks", () => {
    const { rerender } = setup();
    type(["old", "new", "other"]);
    fireEvent.click(submitButton());
    rerender({ isOpen: false });
    rerender({ isOpen: true });
    expect(current()).toHaveValue("old");
    expect(line("alert")).toHaveTextContent("New passwords do not match.");

    rerender({ isOpen: false, isLocked: true });
    rerender({ isOpen: true, isLocked: true });
    expect([current(), next(), confirmation()].map((field) => (field as HTMLInputElement).value)).toEqual(["", "", ""]);
  });

  it("focuses the current password when it opens and turns off spelling help", () => {
    setup();
    expect(current()).toHaveFocus();
    for (const field of [current(), next(), confirmation()]) {
      expect(field).toHaveAttribute("spellcheck", "false");
      expect(field).toHaveAttribute("autocorrect", "off");
      expect(field).toHaveAttribute("autocapitalize", "off");
    }
  });
});
