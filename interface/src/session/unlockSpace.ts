// Unlock and create: the space's file is read (or made) under the password
// typed on the unlock screen, and the notes it holds become the open space.
import {
  is_file_or_memory_failure,
  is_missing_file,
  is_newer_version,
  is_space_exists,
  load_vault,
  save_vault,
} from "./commands";
import type { SessionStore } from "./sessionStore";
import { read_space, write_space_content, type KeptElement } from "./spaceContent";
import { unlock_period } from "./unlockPeriod";
import { new_document, untitled, type VaultDocument } from "./vaultDocument";
import { translator } from "../i18n/translator";
import { take_turn } from "../turns";

/**
 * The answer to a request that no longer belongs to the current space (it
 * was switched or locked meanwhile): nothing changed, nothing is counted.
 */
export interface StaleAnswer {
  stale: true;
  success?: undefined;
}
/** `attempt` false: the failure was the file's or the machine's, not the password's. */
export type UnlockAnswer = { success: true } | { success: false; error: string; attempt?: boolean } | StaleAnswer;
export type CreateAnswer = { success: true } | { success: false; error: string } | StaleAnswer;

const STALE_ANSWER: StaleAnswer = { stale: true };

export function unlock_handlers(store: SessionStore) {
  const open_space = (password: string, documents: VaultDocument[], keptElements: readonly KeptElement[] = []) => {
    store.clear_all_unsaved();
    store.update({
      documents,
      keptElements,
      activeDocId: documents[0]?.id ?? null,
      vaultPassword: password,
      sessionHushletKeys: new Map(),
      isLocked: false,
      error: "",
    });
  };

  // An unlock or create answer belongs to the path and the locked period it
  // was asked in: one that arrives after a switch of space, a lock or
  // another unlock changes nothing.
  const onUnlock = async (password: string): Promise<UnlockAnswer> => {
    const { vaultPath } = store.get();
    const asked = take_turn(unlock_period(store));
    let content: unknown;
    try {
      content = await load_vault(vaultPath, password);
    } catch (failure) {
      if (!asked()) return STALE_ANSWER;
      console.error("Unlock failed", failure);
      const text = typeof failure === "string" ? failure : "";
      // Only the missing-file answer leads to the create screen.
      if (is_missing_file(text)) {
        // The file went away after this screen was chosen. A space made
        // now is a new one, and its password is asked for twice: a typo
        // here would otherwise seal the new file for good.
        const error = translator().translate("unlock.spaceMissing");
        store.update({ isVaultExists: false, error, unlockScreenKey: store.get().unlockScreenKey + 1 });
        return { success: false, error, attempt: false };
      }
      if (is_file_or_memory_failure(text)) {
        // An unreadable file or a full memory says nothing about the
        // password: show what happened and count no attempt.
        store.update({ error: text });
        return { success: false, error: text, attempt: false };
      }
      const error = is_newer_version(text) ? text : translator().translate("unlock.error");
      store.update({ error });
      return { success: false, error };
    }
    if (!asked()) return STALE_ANSWER;
    const { documents, kept } = read_space(content);
    open_space(password, documents.length > 0 ? documents : [new_document(untitled())], kept);
    return { success: true };
  };

  const onCreate = async (password: string): Promise<CreateAnswer> => {
    const { vaultPath } = store.get();
    const asked = take_turn(unlock_period(store));
    const note = new_document(untitled());
    try {
      await save_vault(vaultPath, password, write_space_content([note]), { create: true });
    } catch (failure) {
      if (!asked()) return STALE_ANSWER;
      console.error("Create vault failed", failure);
      if (is_space_exists(failure)) {
        // Another program or instance made the space meanwhile; nothing
        // was written. A fresh unlock screen asks for that space's password.
        const error = translator().translate("unlock.spaceExists");
        store.update({ isVaultExists: true, error, unlockScreenKey: store.get().unlockScreenKey + 1 });
        return { success: false, error };
      }
      // A create fails on the file (a read-only folder, a full disk), never
      // on the password: the save's own text says what went wrong.
      const error = typeof failure === "string" && failure !== "" ? failure : translator().translate("unlock.error");
      store.update({ error });
      return { success: false, error };
    }
    if (!asked()) return STALE_ANSWER;
    open_space(password, [note]);
    store.update({ isVaultExists: true });
    return { success: true };
  };

  return { onUnlock, onCreate };
}
