// A native dialog stays open while the space locks behind it (the idle lock,
// say); whatever it answers afterwards acts on nothing, even once the space
// has been unlocked again.
import { act, fireEvent, screen, within } from "@testing-library/react";
import { beforeEach, expect, it } from "vitest";
import { renderUnlocked, submitPassword } from "../test/appHelpers";
import { callsOf, deferred, emit, on } from "../test/fakeBridge";

const NOTES = [
  { id: "1", title: "One", content: "<p>One</p>" },
  { id: "2", title: "Two", content: "<p>Two</p>" },
];

const rowTitles = () => Array.from(document.querySelectorAll("nav [data-note-id]"), (row) => row.textContent);
const click = (name: string) => act(async () => void fireEvent.click(screen.getByRole("button", { name })));

beforeEach(() => {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
});

it.each([
  [
    "the export's save dialog",
    "plugin:dialog|save",
    "/home/user/Shared.hvault",
    async () => {
      await click("Export & Share");
      fireEvent.change(screen.getByPlaceholderText("Temp share password..."), { target: { value: "pw" } });
      await click("Export");
    },
  ],
  [
    "the settings' vault-file chooser",
    "plugin:dialog|open",
    "/elsewhere/Other.hvault",
    async () => {
      await click("Settings");
      await click("Change");
    },
  ],
  [
    "the question before switching to an opened file",
    "plugin:dialog|confirm",
    true,
    () => act(async () => emit("hvault-file-opened", "/opened/new.hvault")),
  ],
  [
    "the save question before switching to an opened file",
    "plugin:dialog|ask",
    true,
    async () => {
      await click("New Note");
      await act(async () => emit("hvault-file-opened", "/opened/new.hvault"));
    },
  ],
  [
    "the delete question",
    "plugin:dialog|confirm",
    true,
    async () => {
      const row = Array.from(document.querySelectorAll("nav [data-note-id]")).find((r) => r.textContent === "One");
      await act(async () => void fireEvent.click(within(row as HTMLElement).getByTitle("Delete")));
    },
  ],
])("%s answering after a lock acts on nothing, even once unlocked again", async (_name, command, answer, open) => {
  const reply = deferred<unknown>();
  on(command, () => reply.promise);
  on("save_vault", () => true);
  on("export_shared_file", () => null);
  // A lock with unsaved changes drops them (Don't Save).
  on("plugin:dialog|message", () => "No");
  await renderUnlocked(JSON.stringify(NOTES));
  await open();
  expect(callsOf(command)).toHaveLength(1);

  await click("Lock");
  expect(screen.getByPlaceholderText("Space password...")).toBeInTheDocument();
  await submitPassword("secret");
  await act(async () => reply.resolve(answer));
  await act(async () => undefined);

  // Still the space as it was unlocked again: nothing written, switched,
  // stored, deleted or marked.
  expect(screen.queryByPlaceholderText("Space password...")).toBeNull();
  expect(rowTitles()).toEqual(["One", "Two"]);
  expect(document.querySelector('[data-testid="unsaved-dot"]')).toBeNull();
  expect(callsOf("export_shared_file")).toEqual([]);
  expect(callsOf("save_vault")).toEqual([]);
  expect(localStorage.getItem("tolvenar-vault-path")).toBeNull();
});
