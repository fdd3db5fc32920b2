// The session's handlers as the steps that leave it see them (a switch of
// space, the close guard, the end of the desktop session): their types live
// here, so those steps take the handlers as arguments and need not import the
// hook that builds them.
import type { SessionStore } from "./sessionStore";

/** Delivers the edits the editor has not reported yet. */
export type FlushPendingEdits = () => void;

/**
 * How writing the unsaved notes ended. "saved": nothing of this unlock is
 * left unsaved; "kept": another program changed the file and it was left
 * as it was; "unfinished": edits went on coming in while it wrote.
 */
export type SaveOutcome =
  | { kind: "saved" }
  | { kind: "kept" }
  | { kind: "failed"; failure: unknown }
  | { kind: "unfinished" };

/**
 * Writes the notes until nothing is left unsaved, and answers how that
 * ended. `unattended`: nobody is there to answer a question (the session
 * ends).
 */
export type SaveUnsaved = (options?: { unattended?: boolean }) => Promise<SaveOutcome>;

/**
 * The same, for a step that goes on only once everything is written: true
 * when it may; a failed write goes to `onFailure` first.
 */
export type SaveBeforeLeaving = (onFailure: (failure: unknown) => void) => Promise<boolean>;

/** Locks at once: drops the notes, the password and the unsaved marks. */
export type ForceLock = () => void;

/** What a step that ends or leaves the session uses of it. */
export interface LeavingSession {
  store: SessionStore;
  flushPendingEdits: FlushPendingEdits;
  saveBeforeLeaving: SaveBeforeLeaving;
}

/** What the end of the desktop session uses: it tells how the write ended. */
export interface EndingSession {
  store: SessionStore;
  flushPendingEdits: FlushPendingEdits;
  saveUnsaved: SaveUnsaved;
}
