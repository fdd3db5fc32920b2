// A native dialog answers whenever the person gets to it, and an unlock or a
// save answers whenever the disk does; meanwhile the space may have locked
// (the idle lock), unlocked, or given way to another vault file. Such an
// answer belongs to the unlock period it was asked in and acts on nothing
// once that period is over.
import type { SessionStore } from "./sessionStore";

/**
 * The store's unlock period, as the turns taken in it read it: every lock
 * and every new vault path shows a fresh unlock screen, and an unlock ends
 * the locked period.
 */
export function unlock_period(store: SessionStore): () => readonly unknown[] {
  return () => {
    const { vaultPath, unlockScreenKey, isLocked } = store.get();
    return [vaultPath, unlockScreenKey, isLocked];
  };
}
