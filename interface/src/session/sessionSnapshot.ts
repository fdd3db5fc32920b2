// The session as the idle lock sees it: read afresh from the store at every check.
import type { SessionState } from "./sessionStore";
import type { VaultDocument } from "./vaultDocument";

/** What the idle lock reads at each check. */
export interface SessionSnapshot {
  isLocked: boolean;
  min: number;
  hasUnsaved: boolean;
  vaultPassword: string;
  vaultPath: string;
  documents: readonly VaultDocument[];
}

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
