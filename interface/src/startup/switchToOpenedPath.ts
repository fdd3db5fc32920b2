// A vault file opened while the program runs becomes the current space: after
// a question when a space is unlocked, and always behind a fresh unlock screen.
import { confirm_dialog } from "../session/commands";
import { dialog_turn } from "../session/dialogTurn";
import { saveAndSwitch, switchTitle } from "../session/saveAndSwitch";
import type { ForceLock, LeavingSession } from "../session/sessionHandlers";
import { translator } from "../i18n/translator";

type SwitchSession = LeavingSession & { forceLock: ForceLock };

/**
 * The switch that runs for a space session, from its question until it has
 * switched or given up: `path` is where it goes, the newest file opened.
 */
interface RunningSwitch {
  path: string;
}

const runningSwitches = new WeakMap<SwitchSession["store"], RunningSwitch>();

/**
 * One question at a time: a file opened while a switch runs (its question
 * open, or the save of Save & Switch) takes the place of the file it goes
 * to, and the one answer applies to the newest file.
 */
export async function switchToOpenedPath(session: SwitchSession, path: string): Promise<void> {
  const { store } = session;
  session.flushPendingEdits();
  if (path === store.get().vaultPath) return;
  const running = runningSwitches.get(store);
  if (running) {
    running.path = path;
    return;
  }
  const target: RunningSwitch = { path };
  runningSwitches.set(store, target);
  try {
    await runSwitch(session, target);
  } finally {
    runningSwitches.delete(store);
  }
}

async function runSwitch(session: SwitchSession, target: RunningSwitch): Promise<void> {
  const { store } = session;
  // The dialogs speak the language in force when they open.
  const t = translator().translate;
  // An answer given after the space locked behind the question (the idle
  // lock) or moved to another file switches nothing.
  const asked = dialog_turn(store);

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
      return;
    }
    if (!proceed || !asked()) return;
    // An edit reported while the question was open (an image read finishing,
    // say) would be dropped by the lock: it gets the unsaved-changes question.
    session.flushPendingEdits();
  }

  if (!store.get().isLocked && store.has_unsaved_changes() && !(await saveAndSwitch(session))) return;

  store.update({ vaultPath: target.path, isVaultExists: true, error: "" });
  session.forceLock();
}
