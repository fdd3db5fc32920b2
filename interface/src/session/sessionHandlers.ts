// The session's handlers as the steps that leave it see them (a switch of
// space, the close guard, the end of the desktop session): their types live
// here, so those steps take the handlers as arguments and need not import the
// hook that builds them.
import type { SessionStore } from "./sessionStore";

/** Delivers the edits the editor has not reported yet. */
export type FlushPendingEdits = () => void;

/** `unattended`: nobody is there to answer a question (the session ends). */
export interface LeaveOptions {
  unattended?: boolean;
  onKept?: () => void;
}

/** Writes the notes until nothing is left unsaved; false when it could not. */
export type SaveBeforeLeaving = (onFailure: (failure: unknown) => void, options?: LeaveOptions) => Promise<boolean>;

/** Locks at once: drops the notes, the password and the unsaved marks. */
export type ForceLock = () => void;

/** What a step that ends or leaves the session uses of it. */
export interface LeavingSession {
  store: SessionStore;
  flushPendingEdits: FlushPendingEdits;
  saveBeforeLeaving: SaveBeforeLeaving;
}
