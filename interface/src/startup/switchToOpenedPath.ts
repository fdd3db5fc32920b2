// A vault file opened while the program runs becomes the current space: after
// a question when a space is unlocked, and always behind a fresh unlock screen.
import { confirm_dialog, vault_file_exists } from "../session/commands";
import { saveAndSwitch, switchTitle } from "../session/saveAndSwitch";
import type { ForceLock, LeavingSession } from "../session/sessionHandlers";
import { unlock_period } from "../session/unlockPeriod";
import { translator } from "../i18n/translator";
import { take_turn } from "../turns";

type SwitchSession = LeavingSession & { forceLock: ForceLock };

/**
 * One question at a time: a file opened while a switch runs (its question
 * open, or the save of Save & Switch) takes the place of the file it goes
 * to, and the one answer applies to the newest file.
 */
export async function switchToOpenedPath(session: SwitchSession, path: string): Promise<void> {
  const { store } = session;
  session.flushPendingEdits();
  if (path === store.get().vaultPath) return;
  const running = store.get().switchingTo !== null;
  store.update({ switchingTo: path });
  if (running) return;
  let proceed: boolean;
  let target: string;
  try {
    proceed = await mayLeave(session);
  } finally {
    target = store.get().switchingTo ?? path;
    store.update({ switchingTo: null });
  }
  if (proceed) await showUnlockScreenFor(session, target);
}

/**
 * Locks onto the file and learns whether it is there: a path with no file
 * behind it gets the create screen, which asks for the new password twice.
 * The splash shows while it is looked up, so no screen is typed into
 * before its mode is known.
 */
async function showUnlockScreenFor(session: SwitchSession, path: string): Promise<void> {
  const { store } = session;
  store.update({ vaultPath: path, isVaultExists: true, error: "", isLoading: true });
  session.forceLock();
  // A file opened while this one is looked up switches on its own.
  const stillShown = take_turn(unlock_period(store));
  const exists = await vault_file_exists(path);
  if (stillShown()) store.update({ isVaultExists: exists, isLoading: false });
}

/** True when the space may be left: asked about while unlocked, at once while locked. */
async function mayLeave(session: SwitchSession): Promise<boolean> {
  const { store } = session;
  // The dialogs speak the language in force when they open.
  const t = translator().translate;
  // An answer given after the space locked behind the question (the idle
  // lock) or moved to another file switches nothing.
  const asked = take_turn(unlock_period(store));

  if (!store.get().isLocked && !store.has_unsaved_changes()) {
    let proceed: boolean;
    try {
      proceed = await confirm_dialog({
        message: t("app.switchConfirmMsg"),
        title: switchTitle("app.switchConfirmTitle"),
        kind: "info",
        okButtonLabel: t("app.confirmSwitch"),
        cancelButtonLabel: t("app.cancel"),
      });
    } catch (failure) {
      console.error("Failed to confirm the switch", failure);
      return false;
    }
    if (!proceed || !asked()) return false;
    // An edit reported while the question was open (an image read finishing,
    // say) would be dropped by the lock: it gets the unsaved-changes question.
    session.flushPendingEdits();
  }

  return store.get().isLocked || !store.has_unsaved_changes() || (await saveAndSwitch(session));
}
