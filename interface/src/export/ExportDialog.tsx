// Writes the active note, or the whole space, into a separate file sealed
// under a temporary share password typed for this one export. The dialog
// stays mounted with the editor, so what was typed survives closing it.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import Dialog from "../components/Dialog";
import { useTranslation } from "../i18n/useTranslation";
import { EXPORT_ONTO_SPACE_MARK, export_shared_file, save_dialog } from "../session/commands";
import { write_space_content } from "../session/spaceContent";
import type { VaultDocument } from "../session/vaultDocument";
import { useLifeTurns } from "../turns";

export type ExportScope = "note" | "space";

const SUCCESS_MS = 1500;
const SHARED_FILE_FILTER = { name: "HushletVault Shared File", extensions: ["hvault"] };

export interface ExportDialogProps {
  isOpen: boolean;
  /** Delivers pending edits, then answers the notes as App holds them. */
  readNotes: () => { activeDoc: VaultDocument | null; documents: readonly VaultDocument[] };
  onClose: () => void;
}

export default function ExportDialog({ isOpen, readNotes, onClose }: ExportDialogProps) {
  const { t } = useTranslation();
  const [scope, setScope] = useState<ExportScope>("note");
  const [password, setPassword] = useState("");
  const [isExporting, setIsExporting] = useState(false);
  const [isSuccess, setIsSuccess] = useState(false);
  const [failure, setFailure] = useState("");
  const exporting = useRef(false);
  const successTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  // The dialog lives with the unlocked space: a lock, or a switch to another
  // vault file, unmounts it while the save dialog may still be open.
  const life = useLifeTurns();

  useEffect(() => {
    if (isOpen) setFailure("");
  }, [isOpen]);

  useEffect(
    () => () => {
      if (successTimer.current !== null) clearTimeout(successTimer.current);
    },
    [],
  );

  const reset = () => {
    setPassword("");
    setScope("note");
    setFailure("");
  };

  const canExport = password.trim() !== "" && !isExporting;

  const runExport = async () => {
    if (password.trim() === "" || exporting.current) return;
    exporting.current = true;
    setIsExporting(true);
    setFailure("");
    if (successTimer.current !== null) {
      clearTimeout(successTimer.current);
      successTimer.current = null;
      setIsSuccess(false);
    }
    // The notes as the user sees them when pressing Export.
    const { activeDoc, documents } = readNotes();
    const notes = scope === "note" ? (activeDoc ? [activeDoc] : []) : documents;
    const asked = life.take();
    try {
      const filePath = await save_dialog({ filters: [SHARED_FILE_FILTER] });
      // Answered after the space locked behind the dialog: nothing is written.
      if (!asked()) return;
      if (filePath === null) {
        latestClose.current();
        return;
      }
      await export_shared_file(filePath, password, write_space_content(notes));
      setIsSuccess(true);
      successTimer.current = setTimeout(() => {
        successTimer.current = null;
        setIsSuccess(false);
        reset();
        latestClose.current();
      }, SUCCESS_MS);
    } catch (error) {
      console.error("Failed to export", error);
      const text = typeof error === "string" ? error : String(error);
      // Refused before anything was written: the chosen file is the space's own.
      setFailure(text.startsWith(EXPORT_ONTO_SPACE_MARK) ? t("export.ontoSpace") : text);
    } finally {
      exporting.current = false;
      setIsExporting(false);
    }
  };

  const onCancel = () => {
    reset();
    onClose();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void runExport();
  };

  if (!isOpen) return null;

  const scopeButton = (value: ExportScope, label: string) => (
    <button
      type="button"
      onClick={() => setScope(value)}
      aria-pressed={scope === value}
      className={
        "flex-1 rounded-md px-3 py-1.5 text-sm font-medium transition " +
        (scope === value
          ? "bg-white text-slate-900 shadow-sm ring-1 ring-slate-200"
          : "text-slate-500 hover:text-slate-700")
      }
    >
      {label}
    </button>
  );

  return (
    <Dialog
      overlayClassName="z-50 bg-black/20"
      panelClassName="w-[400px] gap-4"
      labelledBy="export-dialog-title"
    >
      <div>
        <h2 id="export-dialog-title" className="text-lg font-semibold text-slate-900">
          {t("export.title")}
        </h2>
        {isSuccess && (
          <p role="status" className="mt-1 text-xs font-medium text-green-600">
            {t("export.success")}
          </p>
        )}
        {failure !== "" && (
          <p role="alert" className="mt-1 text-xs font-medium break-words text-red-600">
            {failure}
          </p>
        )}
      </div>

      <div className="flex gap-1 rounded-lg bg-slate-100 p-1">
        {scopeButton("note", t("export.scopeNote"))}
        {scopeButton("space", t("export.scopeSpace"))}
      </div>

      <input
        type="password"
        value={password}
        onChange={(event) => setPassword(event.target.value)}
        onKeyDown={onKeyDown}
        placeholder={t("export.placeholder")}
        aria-label={t("export.placeholder")}
        autoFocus
        spellCheck={false}
        autoCorrect="off"
        autoCapitalize="off"
        autoComplete="off"
        className={
          "w-full rounded-xl border border-slate-200 bg-slate-50 px-4 py-2.5 text-sm text-slate-900 " +
          "placeholder:text-slate-400 outline-none transition focus:border-blue-500 focus:bg-white " +
          "focus:ring-4 focus:ring-blue-500/15"
        }
      />

      <div className="flex justify-end gap-2">
        <button
          type="button"
          onClick={onCancel}
          disabled={isExporting}
          className="rounded-lg px-4 py-2 text-sm text-slate-600 transition hover:bg-slate-100 disabled:opacity-50"
        >
          {t("export.cancel")}
        </button>
        <button
          type="button"
          onClick={() => void runExport()}
          disabled={!canExport}
          className={
            "rounded-lg bg-slate-900 px-4 py-2 text-sm font-medium text-white transition " +
            "hover:bg-slate-800 disabled:cursor-not-allowed disabled:opacity-50"
          }
        >
          {isExporting ? <span className="animate-pulse">...</span> : t("export.confirm")}
        </button>
      </div>
    </Dialog>
  );
}
