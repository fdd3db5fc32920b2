// The window's title follows the interface language.
import { useEffect } from "react";
import { set_window_title } from "../session/commands";
import { useTranslation } from "../i18n/useTranslation";

export function useWindowTitle(): void {
  const { t, language } = useTranslation();
  useEffect(() => {
    const title = t("window.title") || "Tolvenar";
    set_window_title(title).catch((failure) => console.error("Failed to set window title or menu:", failure));
  }, [t, language]);
}
