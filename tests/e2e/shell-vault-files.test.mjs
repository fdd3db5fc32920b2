// Vault files on disk in the real window: a new space and an export are
// created for their owner alone whatever the umask lets through,
// a replaced vault keeps the mode it had, and the paths chosen in the native
// file dialogs stay out of GTK's recent-files list.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { makeHome, startApp, waitFor } from "./lib/harness.mjs";
import { answerFileDialog } from "./lib/interface.mjs";
import { createSpace, loadVaultWithTool, nativeDialog, typeInEditor } from "./lib/notes.mjs";

const PASSWORD = "space password";
const FILTERS = [{ name: "HushletVault", extensions: ["hvault"] }];
const modeOf = (file) => fs.statSync(file).mode & 0o7777;

/** Saves with the real shortcut and waits until the vault holds `text`. */
async function saveContaining(app, vault, text) {
  await app.key("ctrl+s");
  await waitFor(
    async () => fs.existsSync(vault) && (await loadVaultWithTool(vault, PASSWORD)).some((note) => note.content.includes(text)),
    { what: `the vault to hold ${text}` },
  );
}

test("a new space and an export are 0600, a replaced 0640 vault stays 0640, dialogs leave no recent files", async (t) => {
  // A umask that would let the group and others read what is created.
  const umask = process.umask(0o002);
  t.after(() => process.umask(umask));
  const dirs = makeHome("shell-vault-files");
  const vault = path.join(dirs.documents, "Tolvenar.hvault");
  const shared = path.join(dirs.home, "Shared.hvault");
  const app = await startApp({ dirs });
  t.after(() => app.close());

  await createSpace(app, PASSWORD);
  await waitFor(() => fs.existsSync(vault), { what: "the new space's file" });
  assert.equal(modeOf(vault).toString(8), "600");
  await typeInEditor(app, "first words");
  await saveContaining(app, vault, "first words");
  assert.equal(modeOf(vault).toString(8), "600");

  // A change of mode is a change of the file's status: the save asks first,
  // and Overwrite keeps the new mode.
  fs.chmodSync(vault, 0o640);
  await typeInEditor(app, " and more");
  await app.key("ctrl+s");
  await app.key(["Tab", "Return"], await nativeDialog(app, "Tolvenar - Space Changed on Disk"));
  await waitFor(async () => (await loadVaultWithTool(vault, PASSWORD)).some((note) => note.content.includes("and more")), {
    what: "the vault to hold and more",
  });
  assert.equal(modeOf(vault).toString(8), "640");

  // The export's path comes from the native save dialog, as the interface asks for it.
  const saveChoice = app.invoke("plugin:dialog|save", { options: { filters: FILTERS } });
  await answerFileDialog(app, "Save", shared);
  assert.equal(await saveChoice, shared);
  await app.invoke("export_shared_file", { filePath: shared, tempPassword: "share", content: "[]" });
  assert.equal(modeOf(shared).toString(8), "600");

  const openChoice = app.invoke("plugin:dialog|open", { options: { filters: FILTERS } });
  await answerFileDialog(app, "Open", vault);
  assert.equal(await openChoice, vault);

  // GTK writes its list when it changes and at exit: look once the application has ended.
  await app.close();
  const recent = path.join(dirs.data, "recently-used.xbel");
  const listed = fs.existsSync(recent) ? fs.readFileSync(recent, "utf8") : "";
  assert.ok(!listed.includes(".hvault"), `recent files name a vault:\n${listed}`);
});
