// Saving the open space: one save at a time, the question before a save
// replaces a file another program changed, the save that the steps ending
// the session wait for (lock, switch of space, closing, the session's end),
// and Save with its passing "saved" mark.
import { useEffect, useRef } from "react";
import { ask_dialog, FILE_CHANGED_MARK, is_space_exists, save_vault } from "./commands";
import type { FlushPendingEdits, SaveBeforeLeaving, SaveUnsaved } from "./sessionHandlers";
import type { SessionStore } from "./sessionStore";
import { write_space_content } from "./spaceContent";
import { unlock_period } from "./unlockPeriod";
import { translator } from "../i18n/translator";
import { take_turn } from "../turns";

const SAVED_MARK_MS = 2000;
// A save that finds new edits once it is done writes again, a few times at most.
const MAX_SAVE_ROUNDS = 3;

type SavedMarkTimers = Set<ReturnType<typeof setTimeout>>;

/** The timers that take the "saved" mark down again; cleared when App goes. */
export function useSavedMarkTimers(): SavedMarkTimers {
  const savedTimers = useRef<SavedMarkTimers>(new Set());
  useEffect(() => {
    const timers = savedTimers.current;
    return () => {
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
    };
  }, []);
  return savedTimers.current;
}

const failure_text = (failure: unknown) => {
  if (is_space_exists(failure)) return translator().translate("app.spaceExistsSave");
  return typeof failure === "string" && failure !== "" ? failure : translator().translate("editor.saveFailed");
};

/** Asks before a save replaces a file that another program changed. */
const may_overwrite = async () => {
  const t = translator().translate;
  try {
    return await ask_dialog({
      message: t("app.fileChangedMsg"),
      title: `${t("window.title")} - ${t("app.fileChangedTitle")}`,
      kind: "warning",
      yesButtonLabel: t("app.overwrite"),
      noButtonLabel: t("app.cancel"),
      // Return keeps what the other program wrote.
      noButtonIsDefault: true,
    });
  } catch (failure) {
    console.error("Failed to ask before overwriting", failure);
    return false;
  }
};

type WriteOutcome = { kind: "saved" } | { kind: "failed"; failure: unknown } | { kind: "kept" } | { kind: "locked" };

export function save_queue(store: SessionStore, flushPendingEdits: FlushPendingEdits, savedTimers: SavedMarkTimers) {
  // One save at a time: a save asked for while another runs waits for it
  // and then writes the notes and the password as they stand, so that the
  // last write always carries the password App holds (a password change,
  // Ctrl+S and the idle lock's save may overlap). With no save running, a
  // save starts at once and writes the notes of that very moment.
  let running: Promise<unknown> | null = null;
  // Once the session ends nobody is left to answer: a question about another
  // program's file that is still open counts as keeping that file, so the
  // end's own save, queued behind it, need not wait for an answer.
  let endSession!: () => void;
  const sessionEnded = new Promise<false>((resolve) => (endSession = () => resolve(false)));
  const may_overwrite_unless_ended = () => Promise.race([may_overwrite(), sessionEnded]);
  const one_at_a_time = <T>(work: () => Promise<T>): Promise<T> => {
    const turn = running ? running.then(work, work) : work();
    const settled = turn.catch(() => undefined);
    running = settled;
    void settled.then(() => {
      if (running === settled) running = null;
    });
    return turn;
  };

  /**
   * Writes the current notes once, in turn with every other save. A new
   * password becomes the space's own as soon as the file holds it, before
   * the next save in line reads it. "kept": the file was changed by
   * another program and the user chose not to overwrite it.
   */
  const write_space = (options: { password?: string; unattended?: boolean } = {}) => {
    const sameUnlock = take_turn(unlock_period(store));
    return one_at_a_time(async (): Promise<WriteOutcome> => {
      flushPendingEdits();
      const current = store.get();
      // Locked (or another space opened) while waiting: nothing of this
      // session is left to write.
      if (current.isLocked || !sameUnlock()) return { kind: "locked" };
      const mark = store.unsaved_mark();
      const path = current.vaultPath;
      const password = options.password ?? current.vaultPassword;
      const content = write_space_content(current.documents, current.keptElements);
      try {
        try {
          await save_vault(path, password, content);
        } catch (failure) {
          if (typeof failure !== "string" || !failure.startsWith(FILE_CHANGED_MARK)) throw failure;
          // Nobody is there to ask: another program's file is never overwritten then.
          if (options.unattended || !(await may_overwrite_unless_ended())) return { kind: "kept" };
          if (!sameUnlock()) return { kind: "locked" };
          await save_vault(path, password, content, { overwrite: true });
        }
      } catch (failure) {
        store.update({ saveError: failure_text(failure) });
        return { kind: "failed", failure };
      }
      store.clear_saved(mark);
      store.update({ saveError: "" });
      if (options.password !== undefined && !store.get().isLocked) store.update({ vaultPassword: options.password });
      return { kind: "saved" };
    });
  };

  /** Writes the space (under a new password, when given); on success clears the marks of what was written. */
  const saveSpace = async (password?: string) => {
    const outcome = await write_space({ password });
    if (outcome.kind === "failed") console.error(outcome.failure);
    return outcome.kind === "saved";
  };

  /**
   * Saves the current notes until nothing is left unsaved, for steps that
   * end the session right after (lock, switch of space, closing, the
   * session's end). Edits made while a save was running are written by the
   * next round instead of being lost. `unattended` (the session ends): no
   * question is asked.
   */
  const saveUnsaved: SaveUnsaved = async ({ unattended = false } = {}) => {
    if (unattended) endSession();
    for (let round = 0; round < MAX_SAVE_ROUNDS; round += 1) {
      const outcome = await write_space({ unattended });
      // Locked meanwhile: nothing of this unlock is left to write.
      if (outcome.kind === "locked") return { kind: "saved" };
      if (outcome.kind !== "saved") return outcome;
      flushPendingEdits();
      if (!store.has_unsaved_changes()) return { kind: "saved" };
    }
    return { kind: "unfinished" };
  };

  const saveBeforeLeaving: SaveBeforeLeaving = async (onFailure) => {
    const outcome = await saveUnsaved();
    if (outcome.kind === "failed") onFailure(outcome.failure);
    return outcome.kind === "saved";
  };

  const onSave = async () => {
    flushPendingEdits();
    const { isLocked, vaultPath, vaultPassword } = store.get();
    if (isLocked || vaultPath === "" || vaultPassword === "") return false;
    store.update({ isSaving: true });
    const saved = await saveSpace();
    store.update({ isSaving: false });
    if (saved) {
      store.update({ isSaved: true });
      const timer = setTimeout(() => {
        savedTimers.delete(timer);
        store.update({ isSaved: false });
      }, SAVED_MARK_MS);
      savedTimers.add(timer);
    }
    return saved;
  };

  return { saveSpace, saveUnsaved, saveBeforeLeaving, onSave };
}
