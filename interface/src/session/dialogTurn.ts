// A native dialog answers whenever the person gets to it, and meanwhile the
// space may have locked behind it (the idle lock) or given way to another
// vault file. Its answer belongs to the moment it was asked: once the space
// has locked, unlocked or switched since, the answer acts on nothing.
import type { SessionStore } from "./sessionStore";

/** Taken when a dialog opens; answers whether its answer may still act. */
export function dialog_turn(store: SessionStore): () => boolean {
  const { unlockScreenKey, isLocked } = store.get();
  return () => {
    const now = store.get();
    // Every lock and every new vault path shows a fresh unlock screen.
    return now.unlockScreenKey === unlockScreenKey && now.isLocked === isLocked;
  };
}
