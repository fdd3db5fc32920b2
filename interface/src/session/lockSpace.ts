// Locking the open space: at once, or after the unsaved-changes question
// (Save, Don't Save, Cancel) when notes are unsaved.
import type { FlushPendingEdits, SaveBeforeLeaving } from "./sessionHandlers";
import type { SessionStore } from "./sessionStore";
import { unlock_period } from "./unlockPeriod";
import { unsaved_question } from "./unsavedQuestion";
import { take_turn } from "../turns";

export function lock_handlers(
  store: SessionStore,
  flushPendingEdits: FlushPendingEdits,
  saveBeforeLeaving: SaveBeforeLeaving,
) {
  const forceLock = () => {
    store.clear_all_unsaved();
    store.update({
      isSettingsOpen: false,
      vaultPassword: "",
      documents: [],
      keptElements: [],
      activeDocId: null,
      sessionHushletKeys: new Map(),
      isLocked: true,
      saveError: "",
      unlockScreenKey: store.get().unlockScreenKey + 1,
    });
  };

  const onLock = async () => {
    flushPendingEdits();
    if (!store.has_unsaved_changes()) {
      forceLock();
      return;
    }
    const current = take_turn(unlock_period(store));
    let choice: string;
    try {
      choice = await unsaved_question("app.unsavedMsg");
    } catch (failure) {
      // Without an answer nothing is dropped: the space stays open.
      console.error("Lock question failed", failure);
      return;
    }
    // Locked behind the question (the idle lock saves first) or switched
    // to another space: the answer is no longer this space's.
    if (!current()) return;
    // Don't Save locks and drops the edits; Cancel keeps everything.
    if (choice === "No") forceLock();
    if (choice !== "Yes") return;
    if ((await saveBeforeLeaving((failure) => console.error(failure))) && current()) forceLock();
  };

  return { forceLock, onLock };
}
