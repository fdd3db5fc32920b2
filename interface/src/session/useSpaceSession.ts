// The unlocked space in memory: unlock, create, save, lock and the note
// handlers the editor reports to. Secrets (the space password, note keys)
// live only in the store while unlocked and are never logged. Each concern
// stands in its own file beside this one; the hook puts them together over
// one store.
import { useCallback, useMemo, useSyncExternalStore } from "react";
import { lock_handlers } from "./lockSpace";
import { note_actions, session_key_setter } from "./noteActions";
import { PendingEdits } from "./pendingEdits";
import { save_queue, useSavedMarkTimers } from "./saveQueue";
import { snapshot_of, type SessionSnapshot } from "./sessionSnapshot";
import { SessionStore } from "./sessionStore";
import { settings_changes } from "./settingsChanges";
import { unlock_handlers } from "./unlockSpace";
import { unlock_period } from "./unlockPeriod";
import { take_turn } from "../turns";

export function useSpaceSession() {
  const store = useMemo(() => new SessionStore(), []);
  const pendingEdits = useMemo(() => new PendingEdits(), []);
  const state = useSyncExternalStore(store.subscribe, store.get);
  const savedTimers = useSavedMarkTimers();

  const handlers = useMemo(() => {
    const flushPendingEdits = () => pendingEdits.flush();
    const { saveSpace, saveUnsaved, saveBeforeLeaving, onSave } = save_queue(store, flushPendingEdits, savedTimers);
    const { forceLock, onLock } = lock_handlers(store, flushPendingEdits, saveBeforeLeaving);
    return {
      ...note_actions(store, flushPendingEdits),
      ...unlock_handlers(store),
      flushPendingEdits,
      saveSpace,
      saveUnsaved,
      saveBeforeLeaving,
      onSave,
      forceLock,
      onLock,
      ...settings_changes(store, { flushPendingEdits, saveBeforeLeaving, saveSpace, forceLock }),
    };
  }, [store, pendingEdits, savedTimers]);

  // Bound to the note that was active when App last drew.
  const { activeDocId, unlockScreenKey, isLocked } = state;
  const onSetSessionHushletKey = useMemo(
    () => session_key_setter(store, activeDocId),
    // Made afresh for every unlock, whose turn it takes.
    [store, activeDocId, unlockScreenKey, isLocked],
  );

  const autoLockRef = useMemo(
    () => ({
      get current(): SessionSnapshot {
        return snapshot_of(store.get());
      },
    }),
    [store],
  );

  const takeUnlockTurn = useCallback(() => take_turn(unlock_period(store)), [store]);

  return { state, store, pendingEdits, autoLockRef, takeUnlockTurn, onSetSessionHushletKey, ...handlers };
}

export type SpaceSession = ReturnType<typeof useSpaceSession>;
