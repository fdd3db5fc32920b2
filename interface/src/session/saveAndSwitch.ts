// Leaving a space with unsaved notes for another vault file, whether opened
// while the program runs or chosen in the settings: one question, and Save &
// Switch writes the notes before the switch goes on.
import { ask_dialog } from "./commands";
import type { LeavingSession } from "./sessionHandlers";
import { unlock_period } from "./unlockPeriod";
import { translator } from "../i18n/translator";
import { take_turn } from "../turns";

export const switchTitle = (step: string) => {
  const t = translator().translate;
  return `${t("window.title")} - ${t(step)}`;
};

/**
 * Asks whether to save the unsaved notes and leave the space; Save & Switch
 * writes them. True when the switch may go on; Cancel, a failed question, a
 * failed save, or an answer given after the space locked behind the question
 * (the idle lock) leave everything as it is.
 */
export async function saveAndSwitch(session: Pick<LeavingSession, "store" | "saveBeforeLeaving">): Promise<boolean> {
  const t = translator().translate;
  const asked = take_turn(unlock_period(session.store));
  let answer: boolean;
  try {
    answer = await ask_dialog({
      message: t("app.switchUnsavedMsg"),
      title: switchTitle("app.switchUnsavedTitle"),
      kind: "warning",
      yesButtonLabel: t("app.saveAndSwitch"),
      noButtonLabel: t("app.cancel"),
    });
  } catch (failure) {
    console.error("Failed to ask before switching", failure);
    return false;
  }
  if (!answer || !asked()) return false;
  return session.saveBeforeLeaving((failure) => console.error("Failed to save before switching", failure));
}
