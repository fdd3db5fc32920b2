// Closing the window (its close button, Ctrl+W, Ctrl+Q, Quit, the window
// manager) while notes are unsaved. The page tells the native side through
// events that it guards the close while a space is unlocked; a close then
// comes here as an event instead of ending the program. Pending edits are
// delivered first; without unsaved changes the window closes at once,
// otherwise the native question asks: Save (writes until nothing is left
// unsaved, then closes), Don't Save (closes), Cancel or Escape (nothing).
// The native side closes anyway when a request goes unanswered, so a page
// that hangs cannot keep the window open. The end of the desktop session
// comes the same way and is answered without a question (sessionEnd.ts).
import { useEffect, useRef } from "react";
import { listen } from "../bridge";
import { emit_event } from "./commands";
import { answerSessionEnd, SESSION_END_EVENT } from "./sessionEnd";
import type { EndingSession, LeavingSession } from "./sessionHandlers";
import { unsaved_question } from "./unsavedQuestion";
import { Turns } from "../turns";

export const CLOSE_GUARD_EVENT = "tolvenar:close-guard";
export const CLOSE_REQUESTED_EVENT = "tolvenar:close-requested";
export const CLOSE_ANSWER_EVENT = "tolvenar:close-answer";

const tell = (event: string, payload: unknown) =>
  emit_event(event, payload).catch((failure) => console.error("Failed to reach the window", failure));

/** What the page does with one close request; resolves once it has answered. */
export async function answerCloseRequest(session: LeavingSession): Promise<void> {
  const { store } = session;
  session.flushPendingEdits();
  if (store.get().isLocked || !store.has_unsaved_changes()) {
    await tell(CLOSE_ANSWER_EVENT, "close");
    return;
  }
  await tell(CLOSE_ANSWER_EVENT, "asking");
  let choice: string;
  try {
    choice = await unsaved_question("app.closeUnsavedMsg");
  } catch (failure) {
    console.error("Failed to ask before closing", failure);
    choice = "Cancel";
  }
  if (choice === "No") {
    await tell(CLOSE_ANSWER_EVENT, "close");
    return;
  }
  // A failed save shows its text beside Save and the window stays.
  const saved =
    choice === "Yes" &&
    (await session.saveBeforeLeaving((failure) => console.error("Failed to save before closing", failure)));
  await tell(CLOSE_ANSWER_EVENT, saved ? "close" : "stay");
}

export function useCloseGuard(session: LeavingSession & EndingSession, isLocked: boolean): void {
  const latest = useRef(session);
  latest.current = session;

  useEffect(() => {
    void tell(CLOSE_GUARD_EVENT, !isLocked);
  }, [isLocked]);

  useEffect(() => {
    let answering = false;
    const stops: (() => Promise<void>)[] = [];
    const mount = new Turns();
    const mounted = mount.take();
    const subscribe = (event: string, onEvent: () => void) =>
      listen(event, onEvent)
        .then((unlisten) => {
          if (!mounted()) void unlisten();
          else stops.push(unlisten);
        })
        .catch((failure) => console.error("Failed to listen for the window's close", failure));
    void subscribe(CLOSE_REQUESTED_EVENT, () => {
      if (answering) return;
      answering = true;
      void answerCloseRequest(latest.current).finally(() => {
        answering = false;
      });
    });
    // The session ends: no question, the notes are written and the process ends.
    void subscribe(SESSION_END_EVENT, () => void answerSessionEnd(latest.current));
    return () => {
      mount.pass();
      for (const stop of stops) void stop();
    };
  }, []);
}
