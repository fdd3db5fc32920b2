import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import App from "../App";
import { renderApp, renderUnlocked, submitPassword } from "../test/appHelpers";
import { callsOf, on } from "../test/fakeBridge";

// The title shown in the active row of the note list.
const title = () => document.querySelector("nav [aria-current=\"true\"]")?.textContent;
const pressSave = (init: KeyboardEventInit) => {
  const event = new KeyboardEvent("keydown", { key: "s", bubbles: true, cancelable: true, ...init });
  const target = document.activeElement ?? document.body;
  act(() => void target.dispatchEvent(event));
  return event;
};

describe("reading the space content at unlock", () => {
  it.each(["[]", "", "   ", "null", "{}", "42", '"text"', '{"documents": 3}', "{not json", "[null]", '{"documents": [1, {"id": "x"}]}'])(
    "%j unlocks to one untitled note, writing and marking nothing",
    async (content) => {
      await renderUnlocked(content);
      expect(title()).toBe("Untitled Note");
      expect(callsOf("save_vault")).toHaveLength(0);
      // Nothing is marked: locking asks nothing.
      fireEvent.click(screen.getByRole("button", { name: "Lock" }));
      expect(callsOf("plugin:dialog|message")).toHaveLength(0);
    },
  );

  it("warns on unparsable content", async () => {
    await renderUnlocked("{not json");
    expect(console.warn).toHaveBeenCalledWith("Failed to parse space JSON. Initializing empty space.", expect.anything());
  });

  it("takes the notes of an object's documents array and saves them back as a plain array", async () => {
    const notes = [
      { id: "1", title: "First", content: "<p>First</p>", extra: { kept: true } },
      { id: "2", title: "Second", content: "<p>Second</p>" },
    ];
    on("save_vault", () => true);
    await renderUnlocked(JSON.stringify({ version: 2, documents: notes }));
    expect(title()).toBe("First");
    pressSave({ ctrlKey: true });
    await act(async () => undefined);
    expect(callsOf("save_vault")).toEqual([{ filename: "/home/user/Documents/Tolvenar.hvault", password: "secret", content: JSON.stringify(notes) }]);
  });
});

describe("unlock failures", () => {
  it.each([
    ["a wrong password", "Failed to decrypt vault: aead::Error", "Invalid password or corrupted space."],
    ["a failure that is not a text", { code: 5 }, "Invalid password or corrupted space."],
  ])("%s shows the translated error and stays locked", async (_name, failure, shown) => {
    on("load_vault", () => {
      throw failure;
    });
    await renderApp();
    await submitPassword("wrong");
    expect(screen.getByRole("alert")).toHaveTextContent(shown);
    expect(console.error).toHaveBeenCalledWith("Unlock failed", failure);
  });

  it.each(["Failed to read vault: Permission denied (os error 13)", "Failed to read vault: Not a regular file: named pipe (FIFO)", "Out of memory"])(
    "%s is shown as it stands and is not counted as an attempt",
    async (failure) => {
      on("load_vault", () => {
        throw failure;
      });
      await renderApp();
      for (let n = 0; n < 3; n += 1) await submitPassword("secret");
      expect(screen.getByRole("alert")).toHaveTextContent(failure);
      expect(screen.getByPlaceholderText("Space password...")).toBeEnabled();
    },
  );

  it("a file gone since the screen was chosen gets the create screen and opens nothing", async () => {
    on("load_vault", () => {
      throw "Failed to read vault: No such file or directory (os error 2)";
    });
    on("save_vault", () => true);
    await renderApp();
    await submitPassword("typo");
    expect(document.querySelector("nav")).toBeNull();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "No space is at this path any more. To create one here, type its new password twice.",
    );
    expect(screen.getByPlaceholderText<HTMLInputElement>("Space password...").value).toBe("");
    pressSave({ ctrlKey: true });
    await act(async () => undefined);
    expect(callsOf("save_vault")).toHaveLength(0);

    await submitPassword("typo", "type");
    expect(screen.getByRole("alert")).toHaveTextContent("Passwords do not match.");
    await submitPassword("meant", "meant");
    expect(callsOf("save_vault")).toEqual([expect.objectContaining({ password: "meant", create: true })]);
    expect(title()).toBe("Untitled Note");
  });

  // Only the missing-file answer may lead to the create screen: any other one
  // that did would offer to make a space over the real file.
  it.each(Array.from({ length: 28 }, (_, index) => index + 2))("a read failing with os error %i", async (number) => {
    const failure = `Failed to read vault: System error (os error ${number})`;
    on("load_vault", () => {
      throw failure;
    });
    on("save_vault", () => true);
    await renderApp();
    await submitPassword("secret");
    pressSave({ ctrlKey: true });
    await act(async () => undefined);
    // Only a missing file offers to make a new space.
    expect(screen.queryByPlaceholderText("Confirm password...") !== null).toBe(number === 2);
    if (number !== 2) expect(screen.getByRole("alert")).toHaveTextContent(failure);
    expect(document.querySelector("nav")).toBeNull();
    expect(callsOf("save_vault")).toHaveLength(0);
  });

  it("a failure that only mentions os error 2 on the way is not a missing file", async () => {
    on("load_vault", () => {
      throw "Failed to decrypt vault (os error 2) in a copy";
    });
    await renderApp();
    await submitPassword("secret");
    expect(screen.getByRole("alert")).toHaveTextContent("Invalid password or corrupted space.");
  });

  it("a newer-version file shows its banner, never the error text itself", async () => {
    on("load_vault", () => {
      throw "ERROR_NEWER_VERSION: v7";
    });
    await renderApp();
    await submitPassword("secret");
    expect(screen.getByText("Created by a newer app version. Please update.")).toBeInTheDocument();
    expect(screen.queryByText(/ERROR_NEWER_VERSION/)).not.toBeInTheDocument();
    expect(screen.getByPlaceholderText("Space password...")).toBeDisabled();
  });
});

describe("create", () => {
  it("writes one untitled note at once and opens it", async () => {
    on("check_vault_exists", () => false);
    on("save_vault", () => true);
    await renderApp();
    expect(screen.getByText("Create Space", { selector: "p" })).toBeInTheDocument();
    await submitPassword(" pass ", " pass ");
    const [call] = callsOf("save_vault");
    expect(call.password).toBe(" pass ");
    expect(call.create).toBe(true);
    const written = JSON.parse(String(call.content));
    expect(written).toEqual([{ id: expect.stringMatching(/^\d+$/), title: "Untitled Note", content: "" }]);
    expect(Object.keys(written[0])).toEqual(["id", "title", "content"]);
    expect(title()).toBe("Untitled Note");
  });

  it("a failed save leaves the space locked with the save's own text, and is not counted as an attempt", async () => {
    on("check_vault_exists", () => false);
    on("save_vault", () => {
      throw "Failed to save vault: Permission denied (os error 13)";
    });
    await renderApp();
    for (let n = 0; n < 3; n += 1) await submitPassword("pass", "pass");
    expect(screen.getByRole("alert")).toHaveTextContent("Failed to save vault: Permission denied (os error 13)");
    expect(console.error).toHaveBeenCalledWith("Create vault failed", "Failed to save vault: Permission denied (os error 13)");
    expect(screen.getByPlaceholderText("Confirm password...")).toBeInTheDocument();
    expect(screen.getByPlaceholderText("Space password...")).toBeEnabled();
  });
});

describe("a space that appeared at its path meanwhile", () => {
  const EXISTS = "ERROR_SPACE_EXISTS: A space file already exists at this path; it was not replaced.";
  const THEIRS = [{ id: "7", title: "Their note", content: "<p>Their note</p>" }];

  it("a create writes nothing and shows a fresh unlock screen that opens that space with its own password", async () => {
    on("check_vault_exists", () => false);
    on("save_vault", () => {
      throw EXISTS;
    });
    on("load_vault", (args) => {
      if (args.password !== "theirs") throw "Decryption failed: Incorrect password or corrupted data";
      return JSON.stringify(THEIRS);
    });
    await renderApp();
    await submitPassword("mine", "mine");
    expect(screen.queryByPlaceholderText("Confirm password...")).not.toBeInTheDocument();
    expect(screen.getByPlaceholderText<HTMLInputElement>("Space password...").value).toBe("");
    expect(screen.getByRole("alert")).toHaveTextContent("A space already exists at this path. Unlock it with its own password.");
    expect(screen.getByRole("button")).toHaveTextContent("Unlock");

    await submitPassword("theirs");
    expect(title()).toBe("Their note");
    expect(callsOf("load_vault")).toEqual([{ filename: "/home/user/Documents/Tolvenar.hvault", password: "theirs" }]);
    expect(callsOf("save_vault")).toHaveLength(1);
  });

  it("a create on a file that went missing and came back writes nothing and asks for that space's password", async () => {
    let present = false;
    on("load_vault", (args) => {
      if (!present) throw "Failed to read vault: No such file or directory (os error 2)";
      if (args.password !== "theirs") throw "Decryption failed: Incorrect password or corrupted data";
      return JSON.stringify(THEIRS);
    });
    on("save_vault", () => {
      throw EXISTS;
    });
    await renderApp();
    await submitPassword("mine");
    present = true;
    await submitPassword("mine", "mine");
    expect(screen.getByRole("alert")).toHaveTextContent("A space already exists at this path. Unlock it with its own password.");
    await submitPassword("theirs");
    expect(title()).toBe("Their note");
    expect(callsOf("save_vault")).toHaveLength(1);
  });
});

describe("the save shortcut", () => {
  it.each([{ ctrlKey: true }, { metaKey: true }, { metaKey: true, shiftKey: true }, { ctrlKey: true, key: "S" }])(
    "%j saves the unlocked space from a focused field",
    async (init) => {
      on("save_vault", () => true);
      await renderUnlocked("[]");
      const field = document.createElement("input");
      document.body.append(field);
      field.focus();
      const event = pressSave(init);
      await act(async () => undefined);
      expect(event.defaultPrevented).toBe(true);
      expect(callsOf("save_vault")).toHaveLength(1);
      field.remove();
    },
  );

  it("is swallowed on the unlock screen and on the splash, saving nothing", async () => {
    on("frontend_is_ready", () => new Promise(() => undefined));
    const { unmount } = render(<App />);
    expect(screen.getByText("Scanning Space Matrix...")).toBeInTheDocument();
    expect(pressSave({ ctrlKey: true }).defaultPrevented).toBe(true);
    unmount();
    on("frontend_is_ready", () => []);
    await renderApp();
    expect(pressSave({ metaKey: true }).defaultPrevented).toBe(true);
    expect(callsOf("save_vault")).toHaveLength(0);
  });

  it("ignores a plain s and other shortcuts", async () => {
    on("save_vault", () => true);
    await renderUnlocked("[]");
    expect(pressSave({}).defaultPrevented).toBe(false);
    expect(pressSave({ ctrlKey: true, key: "d" }).defaultPrevented).toBe(false);
    expect(callsOf("save_vault")).toHaveLength(0);
  });
});

describe("a failed save", () => {
  it("shows its text beside the Save button until the next save, and keeps the marks", async () => {
    await renderUnlocked(JSON.stringify([{ id: "1", title: "One", content: "<p>One</p>" }]));
    on("save_vault", () => {
      throw "Failed to save vault: Permission denied (os error 13)";
    });
    fireEvent.click(screen.getByText("New Note"));
    const saveButton = () => screen.getByText("Save", { selector: "button" });
    await act(async () => void fireEvent.click(saveButton()));
    expect(screen.getByRole("alert")).toHaveTextContent("Failed to save vault: Permission denied (os error 13)");
    expect(saveButton()).toHaveAttribute("data-unsaved", "true");
    pressSave({ ctrlKey: true });
    await act(async () => undefined);
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    on("save_vault", () => true);
    pressSave({ ctrlKey: true });
    await act(async () => undefined);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Saved ✓")).toBeInTheDocument();
  });
});
