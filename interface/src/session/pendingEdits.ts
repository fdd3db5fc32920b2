// Edits the editor has not reported yet (it reports after a pause in typing).
// Before anything reads App's notes to save, lock, switch or export them, App
// asks every registered flusher to deliver its pending report at once.
import { createContext, useContext, useEffect, useRef } from "react";

export type PendingEditFlusher = () => void;

export class PendingEdits {
  private readonly flushers = new Set<PendingEditFlusher>();

  register(flusher: PendingEditFlusher): () => void {
    this.flushers.add(flusher);
    return () => this.flushers.delete(flusher);
  }

  flush(): void {
    for (const flusher of [...this.flushers]) {
      try {
        flusher();
      } catch (error) {
        console.error("Failed to deliver a pending edit", error);
      }
    }
  }
}

export const PendingEditsContext = createContext<PendingEdits>(new PendingEdits());

/** Registers a function that delivers the caller's pending edit synchronously. */
export function usePendingEditFlusher(flusher: PendingEditFlusher): void {
  const pendingEdits = useContext(PendingEditsContext);
  const latest = useRef(flusher);
  latest.current = flusher;
  useEffect(() => pendingEdits.register(() => latest.current()), [pendingEdits]);
}
