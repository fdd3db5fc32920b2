// A vault file opened while the program runs becomes the current space: after
// a question when a space is unlocked, and always behind a fresh unlock screen.
import { ask_dialog, confirm_dialog } from "../session/commands";
import type { SpaceSession } from "../session/useSpaceSession";
import { translator } from "../i18n/translator";

type SwitchSession = Pick<SpaceSession, "store" | "flushPendingEdits" | "saveBeforeLeaving" | "forceLock">;

export async function switchToOpenedPath(session: SwitchSession, path: string): Promise<void> {
  const { store } = session;
  session.flushPendingEdits();
  const { isLocked, vaultPath } = store.get();
  if (path === vaultPath) return;

  // The dialogs speak the language in force when they open.
  const t = translator().translate;
  const title = (step: string) => `${t("window.title")} - ${t(step)}`;

  if (!isLocked && !store.has_unsaved_changes()) {
    let proceed: boolean;
    try {
      proceed = await confirm_dialog({
        message: t("app.switchConfirmMsg"),
        title: title("app.switchConfirmTitle"),
        kind: "info",
        okButtonLabel: t("app.confirmSwitch"),
        cancelButtonLabel: t("app.cancel"),
      });
    } catch (failure) {
      console.error("Failed to confirm the switch", failure);
      return;
    }
    if (!proceed) return;
    // An edit reported while the question was open (an image read finishing,
    // say) would be dropped by the lock: it gets the unsaved-changes question.
    session.flushPendingEdits();
  }

  if (!store.get().isLocked && store.has_unsaved_changes()) {
    let saveAndSwitch: boolean;
    try {
      saveAndSwitch = await ask_dialog({
        message: t("app.switchUnsavedMsg"),
        title: title("app.switchUnsavedTitle"),
        kind: "warning",
        yesButtonLabel: t("app.saveAndSwitch"),
        noButtonLabel: t("app.cancel"),
      });
    } catch (failure) {
      console.error("Failed to ask before switching", failure);
      return;
    }
    if (!saveAndSwitch) return;
    const saved = await session.saveBeforeLeaving((failure) => console.error("Failed to save before switching", failure));
    if (!saved) return;
  }

  store.update({ vaultPath: path, isVaultExists: true, error: "" });
  session.forceLock();
}
