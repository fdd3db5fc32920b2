// The settings' changes: the vault file, the space password, the idle time.
import { is_file_or_memory_failure, is_missing_file, load_vault, vault_file_exists } from "./commands";
import { store_auto_lock_minutes, store_vault_path } from "./preferences";
import { saveAndSwitch } from "./saveAndSwitch";
import type { FlushPendingEdits, ForceLock, SaveBeforeLeaving } from "./sessionHandlers";
import type { SessionStore } from "./sessionStore";
import { translator } from "../i18n/translator";

/** What the settings' changes use of the session's other handlers. */
export interface SettingsSession {
  flushPendingEdits: FlushPendingEdits;
  saveBeforeLeaving: SaveBeforeLeaving;
  saveSpace: (password?: string) => Promise<boolean>;
  forceLock: ForceLock;
}

/**
 * Why a path can never hold a space, or null when it can: a regular
 * file, or nothing yet (the create screen makes it). The read that an
 * unlock would do answers that: a named pipe, a directory or a device
 * fails there with the system's text, whatever the password. The empty
 * password opens nothing a person made (the unlock screen never sends
 * it), and what it answers is dropped.
 */
const vault_path_refusal = async (path: string): Promise<string | null> => {
  try {
    await load_vault(path, "");
    return null;
  } catch (failure) {
    if (typeof failure !== "string") return null;
    return is_file_or_memory_failure(failure) && !is_missing_file(failure) ? failure : null;
  }
};

export function settings_changes(store: SessionStore, session: SettingsSession) {
  const { flushPendingEdits, saveBeforeLeaving, saveSpace, forceLock } = session;

  /**
   * Makes another file the current space, stores it as the preferred one
   * and locks. Answers the text that refuses a path that can never hold a
   * space (nothing is stored then), or nothing.
   */
  const onVaultPathChange = async (path: string): Promise<string | undefined> => {
    const refusal = await vault_path_refusal(path);
    if (refusal !== null) {
      console.error("Refused space path", refusal);
      return `${translator().translate("settings.pathRefused")} ${refusal}`;
    }
    flushPendingEdits();
    // Unsaved notes are not dropped without a question: the switch's own.
    if (!store.get().isLocked && store.has_unsaved_changes() && !(await saveAndSwitch({ store, saveBeforeLeaving }))) {
      return;
    }
    store.update({ isLoading: true });
    const exists = await vault_file_exists(path);
    store.update({ vaultPath: path, isVaultExists: exists });
    store_vault_path(path);
    forceLock();
    store.update({ isLoading: false });
  };

  /** Seals the whole space afresh under the new password; the old one stays if that fails. */
  const onChangePassword = async (current: string, next: string) => {
    flushPendingEdits();
    const { isLocked, vaultPassword } = store.get();
    if (isLocked) throw new Error("Security Error: App is locked");
    if (current !== vaultPassword) throw new Error("Incorrect current password.");
    // The notes as they stand when the save's turn comes; the new password
    // is the space's own from the moment the file holds it.
    if (!(await saveSpace(next))) throw new Error("Failed to update space data.");
  };

  const onAutoLockChange = (minutes: number) => {
    store.update({ autoLockMin: minutes });
    store_auto_lock_minutes(minutes);
  };

  return { onVaultPathChange, onChangePassword, onAutoLockChange };
}
