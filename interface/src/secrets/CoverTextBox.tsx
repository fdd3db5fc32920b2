// The grey box with a sealed passage's cover text, at the top of the seal and
// reveal dialogs.
import { useTranslation } from "../i18n/useTranslation";

export default function CoverTextBox({ coverText }: { coverText: string }) {
  const { t } = useTranslation();
  return (
    <div className="rounded-xl bg-slate-100 px-4 py-3">
      <div className="text-xs font-semibold uppercase tracking-wide text-slate-500">{t("modal.coverText")}</div>
      <div className="mt-1 break-words text-sm text-slate-800">{coverText}</div>
    </div>
  );
}
