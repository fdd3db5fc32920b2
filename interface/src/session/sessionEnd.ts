// The desktop session ends (log-out, shutdown, a closed terminal) while the
// space is unlocked: the native side asks the page once, and ends the process
// when the page answers, or after a few seconds at most. Nobody is left to
// answer a question, so the notes are written as the close question's Save
// would write them, except over a file another program changed: that one is
// kept, and the answer says so for the native side to report.
import { emit_event } from "./commands";
import type { EndingSession, SaveOutcome } from "./sessionHandlers";

export const SESSION_END_EVENT = "tolvenar:session-end";
export const SESSION_END_ANSWER_EVENT = "tolvenar:session-end-answer";

export type SessionEndOutcome = "saved" | "nothing" | "kept" | "failed";

type SessionEndAnswer = { outcome: SessionEndOutcome; reason?: string };

const reason_of = (failure: unknown) => (typeof failure === "string" ? failure : String(failure));

function answer_of(saved: SaveOutcome): SessionEndAnswer {
  if (saved.kind === "failed") return { outcome: "failed", reason: reason_of(saved.failure) };
  return { outcome: saved.kind === "unfinished" ? "failed" : saved.kind };
}

/** Writes what is unsaved without asking; answers the native side once done. */
export async function answerSessionEnd(session: EndingSession): Promise<void> {
  const { store } = session;
  session.flushPendingEdits();
  const answer: SessionEndAnswer =
    store.get().isLocked || !store.has_unsaved_changes()
      ? { outcome: "nothing" }
      : answer_of(await session.saveUnsaved({ unattended: true }));
  await emit_event(SESSION_END_ANSWER_EVENT, answer).catch((error) =>
    console.error("Failed to reach the window", error),
  );
}
