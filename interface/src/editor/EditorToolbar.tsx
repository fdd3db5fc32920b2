// The editor's top-right corner: Export & Share and Save.
import { Save, Share2 } from "lucide-react";
import { useTranslation } from "../i18n/useTranslation";

export interface EditorToolbarProps {
  onExport: () => void;
  onSave: () => void;
  canSave: boolean;
  hasUnsavedChanges: boolean;
  isSaved: boolean;
  /** The last failed save's text; empty when there is none. */
  saveError?: string;
}

export default function EditorToolbar({
  onExport,
  onSave,
  canSave,
  hasUnsavedChanges,
  isSaved,
  saveError = "",
}: EditorToolbarProps) {
  const { t } = useTranslation();
  return (
    <div className="absolute top-6 right-6 z-10 flex items-center gap-2 sm:top-10 sm:right-10">
      {saveError !== "" && (
        <p role="alert" data-testid="save-error" className="max-w-xs text-right text-xs break-words text-red-600">
          {saveError}
        </p>
      )}
      <button
        type="button"
        onClick={onExport}
        className="flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-sm text-slate-500 transition hover:bg-slate-100 hover:text-slate-900"
      >
        <Share2 className="h-4 w-4" aria-hidden />
        {t("export.button")}
      </button>
      <button
        type="button"
        onClick={onSave}
        disabled={!canSave}
        data-unsaved={hasUnsavedChanges}
        className={
          "flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-sm transition disabled:opacity-50 " +
          (hasUnsavedChanges ? "bg-slate-800 text-white hover:bg-slate-700" : "text-slate-500 hover:text-slate-900")
        }
      >
        <Save className="h-4 w-4" aria-hidden />
        {isSaved ? t("editor.saved") : t("editor.save")}
      </button>
    </div>
  );
}
