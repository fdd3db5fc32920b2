import { useCallback, useSyncExternalStore } from "react";
import { translator, type Translate } from "./translator";

/** The current language and translate; the caller draws again when the language changes. */
export function useTranslation(): { t: Translate; language: string } {
  const service = translator();
  const language = useSyncExternalStore(service.subscribe, () => service.language);
  // A fresh function per language, so effects and memos keyed on it re-run.
  const t = useCallback<Translate>((key, values) => service.translate(key, values), [service, language]);
  return { t, language };
}
