// App's state in one small store. Handlers, timers and listeners that outlive
// a render read the current state from here (the session snapshot), and every
// change is visible to them at once, before React draws again.
import { stored_auto_lock_minutes } from "./preferences";
import type { KeptElement } from "./spaceContent";
import type { VaultDocument } from "./vaultDocument";

export const DELETED_MARKER = "__deleted__";

export interface SessionState {
  isLocked: boolean;
  vaultPassword: string;
  documents: readonly VaultDocument[];
  /** Elements of the unlocked space that are not notes, written back at every save. */
  keptElements: readonly KeptElement[];
  activeDocId: string | null;
  error: string;
  sessionHushletKeys: ReadonlyMap<string, string>;
  vaultPath: string;
  isReady: boolean;
  isLoading: boolean;
  isVaultExists: boolean;
  unsavedDocIds: ReadonlySet<string>;
  autoLockMin: number;
  isSettingsOpen: boolean;
  isSaving: boolean;
  isSaved: boolean;
  /** The last failed save's text, shown beside the Save button until a save succeeds. */
  saveError: string;
  /** Changes whenever a fresh unlock screen must be shown (lock, new path). */
  unlockScreenKey: number;
  /**
   * Where the switch to an opened vault file goes while one runs (its
   * question open, or the save of Save & Switch): the newest file opened.
   * Null while no switch runs.
   */
  switchingTo: string | null;
}

export function initial_session_state(): SessionState {
  return {
    isLocked: true,
    vaultPassword: "",
    documents: [],
    keptElements: [],
    activeDocId: null,
    error: "",
    sessionHushletKeys: new Map(),
    vaultPath: "",
    isReady: false,
    isLoading: true,
    isVaultExists: true,
    unsavedDocIds: new Set(),
    autoLockMin: stored_auto_lock_minutes(),
    isSettingsOpen: false,
    isSaving: false,
    isSaved: false,
    saveError: "",
    unlockScreenKey: 0,
    switchingTo: null,
  };
}

/** The unsaved marks as they stood when a save began. */
export interface UnsavedMark {
  readonly ids: ReadonlySet<string>;
  readonly revisions: ReadonlyMap<string, number>;
}

export class SessionStore {
  private state: SessionState;
  private readonly listeners = new Set<() => void>();
  // Counts the changes of each unsaved id, so that a save clears only the
  // marks of changes it actually wrote.
  private readonly revisions = new Map<string, number>();

  constructor(state: SessionState = initial_session_state()) {
    this.state = state;
  }

  get = (): SessionState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  update(changes: Partial<SessionState>): void {
    this.state = { ...this.state, ...changes };
    for (const listener of [...this.listeners]) listener();
  }

  has_unsaved_changes(): boolean {
    return this.state.unsavedDocIds.size > 0;
  }

  mark_unsaved(id: string): void {
    this.revisions.set(id, (this.revisions.get(id) ?? 0) + 1);
    if (this.state.unsavedDocIds.has(id)) {
      this.update({ unsavedDocIds: new Set(this.state.unsavedDocIds) });
      return;
    }
    this.update({ unsavedDocIds: new Set([...this.state.unsavedDocIds, id]) });
  }

  unsaved_mark(): UnsavedMark {
    const ids = new Set(this.state.unsavedDocIds);
    const revisions = new Map<string, number>();
    for (const id of ids) revisions.set(id, this.revisions.get(id) ?? 0);
    return { ids, revisions };
  }

  /** After a successful save: drops the marks the save covered, keeps later ones. */
  clear_saved(mark: UnsavedMark): void {
    const remaining = new Set<string>();
    for (const id of this.state.unsavedDocIds) {
      const written = mark.ids.has(id) && mark.revisions.get(id) === (this.revisions.get(id) ?? 0);
      if (!written) remaining.add(id);
    }
    this.update({ unsavedDocIds: remaining });
  }

  clear_all_unsaved(): void {
    this.revisions.clear();
    this.update({ unsavedDocIds: new Set() });
  }
}
