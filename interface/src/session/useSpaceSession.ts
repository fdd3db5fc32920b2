// The unlocked space in memory: unlock, create, save, lock and the note
// handlers the editor reports to. Secrets (the space password, note keys)
// live only in the store while unlocked and are never logged.
import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import {
  ask_dialog,
  check_vault_exists,
  close_question,
  confirm_dialog,
  FILE_CHANGED_MARK,
  load_vault,
  save_vault,
  SPACE_EXISTS_MARK,
} from "./commands";
import { dialog_turn } from "./dialogTurn";
import { PendingEdits } from "./pendingEdits";
import { AUTO_LOCK_STORAGE_KEY, DELETED_MARKER, SessionStore, type SessionState } from "./sessionStore";
import { read_space, write_space_content, type KeptElement } from "./spaceContent";
import { fallback_title, new_document, unused_id, update_document, type VaultDocument } from "./vaultDocument";
import { translator } from "../i18n/translator";
import { saveAndSwitch } from "../startup/switchToOpenedPath";
import { VAULT_PATH_STORAGE_KEY } from "../startup/vaultPaths";

const SAVED_MARK_MS = 2000;
// A save that finds new edits once it is done writes again, a few times at most.
const MAX_SAVE_ROUNDS = 3;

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

/**
 * Only the missing-file answer opens an empty space. The number must be the
 * whole of it: "(os error 21)" (a directory) or "(os error 24)" (no free
 * descriptor) would otherwise open an empty space whose first save replaces
 * the real one.
 */
const is_missing_file = (text: string) => text.endsWith("(os error 2)");

/**
 * A create, or the first save of a space missing at its unlock, found a
 * file at the path and wrote nothing.
 */
const is_space_exists = (failure: unknown) => typeof failure === "string" && failure.startsWith(SPACE_EXISTS_MARK);

const is_file_or_memory_failure = (text: string) => text.startsWith("Failed to read vault: ") || text === "Out of memory";

/** What the idle lock reads at each check. */
export interface SessionSnapshot {
  isLocked: boolean;
  min: number;
  hasUnsaved: boolean;
  vaultPassword: string;
  vaultPath: string;
  documents: readonly VaultDocument[];
}

const untitled = () => translator().translate("sidebar.untitled");

export function snapshot_of(state: SessionState): SessionSnapshot {
  return {
    isLocked: state.isLocked,
    min: state.autoLockMin,
    hasUnsaved: state.unsavedDocIds.size > 0,
    vaultPassword: state.vaultPassword,
    vaultPath: state.vaultPath,
    documents: state.documents,
  };
}

export function useSpaceSession() {
  const store = useMemo(() => new SessionStore(), []);
  const pendingEdits = useMemo(() => new PendingEdits(), []);
  const state = useSyncExternalStore(store.subscribe, store.get);
  const savedTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const handlers = useMemo(() => {
    const flushPendingEdits = () => pendingEdits.flush();

    /**
     * What an unlock or create answer belongs to: the path and the lock
     * period it was asked for. An answer that arrives after a switch of
     * space, a lock or another unlock must change nothing.
     */
    const session_turn = () => {
      const { vaultPath, unlockScreenKey } = store.get();
      return { vaultPath, unlockScreenKey };
    };
    const is_current = (turn: ReturnType<typeof session_turn>) => {
      const current = store.get();
      return (
        current.isLocked && current.vaultPath === turn.vaultPath && current.unlockScreenKey === turn.unlockScreenKey
      );
    };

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

    const onUnlock = async (password: string): Promise<UnlockAnswer> => {
      const turn = session_turn();
      let content: unknown;
      try {
        content = await load_vault(turn.vaultPath, password);
      } catch (failure) {
        if (!is_current(turn)) return STALE_ANSWER;
        console.error("Unlock failed", failure);
        const text = typeof failure === "string" ? failure : "";
        if (is_missing_file(text)) {
          // No file yet: the space starts empty and the first save creates it.
          open_space(password, [new_document(untitled())]);
          return { success: true };
        }
        if (is_file_or_memory_failure(text)) {
          // An unreadable file or a full memory says nothing about the
          // password: show what happened and count no attempt.
          store.update({ error: text });
          return { success: false, error: text, attempt: false };
        }
        const error = text.includes("ERROR_NEWER_VERSION") ? text : translator().translate("unlock.error");
        store.update({ error });
        return { success: false, error };
      }
      if (!is_current(turn)) return STALE_ANSWER;
      const { documents, kept } = read_space(content);
      open_space(password, documents.length > 0 ? documents : [new_document(untitled())], kept);
      return { success: true };
    };

    const onCreate = async (password: string): Promise<CreateAnswer> => {
      const turn = session_turn();
      const note = new_document(untitled());
      try {
        await save_vault(turn.vaultPath, password, write_space_content([note]), { create: true });
      } catch (failure) {
        if (!is_current(turn)) return STALE_ANSWER;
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
      if (!is_current(turn)) return STALE_ANSWER;
      open_space(password, [note]);
      store.update({ isVaultExists: true });
      return { success: true };
    };

    // One save at a time: a save asked for while another runs waits for it
    // and then writes the notes and the password as they stand, so that the
    // last write always carries the password App holds (a password change,
    // Ctrl+S and the idle lock's save may overlap). With no save running, a
    // save starts at once and writes the notes of that very moment.
    let running: Promise<unknown> | null = null;
    const one_at_a_time = <T>(work: () => Promise<T>): Promise<T> => {
      const turn = running ? running.then(work, work) : work();
      const settled = turn.catch(() => undefined);
      running = settled;
      void settled.then(() => {
        if (running === settled) running = null;
      });
      return turn;
    };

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

    /**
     * Writes the current notes once, in turn with every other save. A new
     * password becomes the space's own as soon as the file holds it, before
     * the next save in line reads it. "kept": the file was changed by
     * another program and the user chose not to overwrite it.
     */
    const write_space = (
      options: { password?: string; documents?: readonly VaultDocument[]; path?: string; unattended?: boolean } = {},
    ) => {
      const { unlockScreenKey } = store.get();
      return one_at_a_time(async (): Promise<WriteOutcome> => {
        flushPendingEdits();
        const current = store.get();
        // Locked (or another space opened) while waiting: nothing of this
        // session is left to write.
        if (current.isLocked || current.unlockScreenKey !== unlockScreenKey) return { kind: "locked" };
        const mark = store.unsaved_mark();
        const path = options.path ?? current.vaultPath;
        const password = options.password ?? current.vaultPassword;
        const content = write_space_content(options.documents ?? current.documents, current.keptElements);
        try {
          try {
            await save_vault(path, password, content);
          } catch (failure) {
            if (typeof failure !== "string" || !failure.startsWith(FILE_CHANGED_MARK)) throw failure;
            // Nobody is there to ask: another program's file is never overwritten then.
            if (options.unattended || !(await may_overwrite())) return { kind: "kept" };
            if (store.get().unlockScreenKey !== unlockScreenKey) return { kind: "locked" };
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

    /** Writes the space; on success clears the marks of what was written. */
    const saveSpace = async (password?: string, documents?: readonly VaultDocument[], path?: string) => {
      const outcome = await write_space({ password, documents, path });
      if (outcome.kind === "failed") console.error(outcome.failure);
      return outcome.kind === "saved";
    };

    /**
     * Saves the current notes until nothing is left unsaved, for steps that
     * end the session right after (lock, switch of space, closing). Edits
     * made while a save was running are written by the next round instead
     * of being lost. `unattended` (the session ends): no question is asked,
     * and `onKept` hears that another program's file was left alone.
     */
    const saveBeforeLeaving = async (
      onFailure: (failure: unknown) => void,
      { unattended = false, onKept }: { unattended?: boolean; onKept?: () => void } = {},
    ) => {
      for (let round = 0; round < MAX_SAVE_ROUNDS; round += 1) {
        const outcome = await write_space({ unattended });
        if (outcome.kind === "locked") return true;
        if (outcome.kind === "kept") {
          onKept?.();
          return false;
        }
        if (outcome.kind === "failed") {
          onFailure(outcome.failure);
          return false;
        }
        flushPendingEdits();
        if (!store.has_unsaved_changes()) return true;
      }
      return !store.has_unsaved_changes();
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
          savedTimers.current.delete(timer);
          store.update({ isSaved: false });
        }, SAVED_MARK_MS);
        savedTimers.current.add(timer);
      }
      return saved;
    };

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
      const current = dialog_turn(store);
      const t = translator().translate;
      let choice: string;
      try {
        choice = await close_question({
          message: t("app.unsavedMsg"),
          title: `${t("window.title")} - ${t("app.closeUnsavedTitle")}`,
          save: t("app.save"),
          dontSave: t("app.dontSave"),
          cancel: t("app.cancel"),
        });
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

    const onContentChange = (id: string, html: string, title: string, _unsaved = true) => {
      if (store.get().isLocked) return;
      const nextTitle = title !== "" ? title : fallback_title(html, untitled());
      store.update({
        documents: store
          .get()
          .documents.map((doc) => (doc.id === id ? update_document(doc, { content: html, title: nextTitle }) : doc)),
      });
      store.mark_unsaved(id);
    };

    const onUpdateDocHash = (id: string, hash: string) => {
      store.update({
        documents: store
          .get()
          .documents.map((doc) => (doc.id === id ? update_document(doc, { hushletKeyHash: hash }) : doc)),
      });
    };

    // Note list: every step that changes the active note or reads the notes
    // delivers the editor's pending edit first.
    const onNewDoc = () => {
      flushPendingEdits();
      const { documents } = store.get();
      const note = new_document(untitled(), unused_id(documents));
      store.update({ documents: [note, ...documents], activeDocId: note.id });
      store.mark_unsaved(note.id);
    };

    const onDocSelect = (id: string) => {
      flushPendingEdits();
      store.update({ activeDocId: id });
    };

    const onDeleteDoc = async (id: string) => {
      if (store.get().isLocked) return;
      const t = translator().translate;
      const asked = dialog_turn(store);
      let answer: boolean;
      try {
        answer = await confirm_dialog({ message: t("app.deleteConfirm"), title: t("window.title"), kind: "warning" });
      } catch (failure) {
        console.error("Delete question failed", failure);
        return;
      }
      if (!answer || !asked()) return;
      flushPendingEdits();
      const current = store.get();
      const remaining = current.documents.filter((doc) => doc.id !== id);
      if (remaining.length === 0) {
        // The space always holds one note; this one is not marked unsaved.
        const note = new_document(untitled(), unused_id(current.documents));
        store.update({ documents: [note], activeDocId: note.id });
      } else {
        const activeDocId = current.activeDocId === id ? remaining[0].id : current.activeDocId;
        store.update({ documents: remaining, activeDocId });
      }
      store.mark_unsaved(DELETED_MARKER);
    };

    const onOpenSettings = () => store.update({ isSettingsOpen: true });

    /** App's notes as they stand once every pending edit is in. */
    const readNotes = () => {
      flushPendingEdits();
      const { documents, activeDocId } = store.get();
      return { activeDoc: documents.find((doc) => doc.id === activeDocId) ?? null, documents };
    };

    return {
      onNewDoc,
      onDocSelect,
      onDeleteDoc,
      onOpenSettings,
      readNotes,
      flushPendingEdits,
      onUnlock,
      onCreate,
      saveSpace,
      saveBeforeLeaving,
      onSave,
      forceLock,
      onLock,
      onContentChange,
      onUpdateDocHash,
    };
  }, [store, pendingEdits]);

  // The settings' changes: the vault file, the space password, the idle time.
  const settingsHandlers = useMemo(() => {
    const { flushPendingEdits, saveBeforeLeaving, saveSpace, forceLock } = handlers;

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
        if (failure.startsWith("Failed to read vault: ")) return failure.endsWith("(os error 2)") ? null : failure;
        return failure === "Out of memory" ? failure : null;
      }
    };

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
      let exists = false;
      try {
        exists = (await check_vault_exists(path)) === true;
      } catch (failure) {
        console.error("Failed to check the space path", failure);
      }
      store.update({ vaultPath: path, isVaultExists: exists });
      try {
        localStorage.setItem(VAULT_PATH_STORAGE_KEY, path);
      } catch (failure) {
        console.error("Failed to store the space path", failure);
      }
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
      try {
        localStorage.setItem(AUTO_LOCK_STORAGE_KEY, String(minutes));
      } catch (failure) {
        console.error("Failed to store the auto-lock time", failure);
      }
    };

    return { onVaultPathChange, onChangePassword, onAutoLockChange };
  }, [store, handlers]);

  // Bound to the note that was active when App last drew.
  const activeDocId = state.activeDocId;
  const onSetSessionHushletKey = useMemo(
    () => (key?: string | null) => {
      if (activeDocId === null) return;
      const keys = new Map(store.get().sessionHushletKeys);
      if (key) keys.set(activeDocId, key);
      else keys.delete(activeDocId);
      store.update({ sessionHushletKeys: keys });
    },
    [store, activeDocId],
  );

  const autoLockRef = useMemo(
    () => ({
      get current(): SessionSnapshot {
        return snapshot_of(store.get());
      },
    }),
    [store],
  );

  useEffect(() => {
    const timers = savedTimers.current;
    return () => {
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
    };
  }, []);

  return { state, store, pendingEdits, autoLockRef, onSetSessionHushletKey, ...handlers, ...settingsHandlers };
}

export type SpaceSession = ReturnType<typeof useSpaceSession>;
