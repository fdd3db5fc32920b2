// The unsaved-changes question that closing the window and locking the space
// both ask, with the same title and answers: Save (the default), Don't Save,
// Cancel (also Escape). Answers "Yes", "No" or "Cancel".
import { close_question } from "./commands";
import { translator } from "../i18n/translator";

export function unsaved_question(messageKey: "app.closeUnsavedMsg" | "app.unsavedMsg"): Promise<string> {
  const t = translator().translate;
  return close_question({
    message: t(messageKey),
    title: `${t("window.title")} - ${t("app.closeUnsavedTitle")}`,
    save: t("app.save"),
    dontSave: t("app.dontSave"),
    cancel: t("app.cancel"),
  });
}
