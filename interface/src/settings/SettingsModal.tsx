// The settings overlay: the current vault file, the master password, the idle
// lock, the interface language and the version. It stays mounted while the
// space is locked or unlocked and draws its panel only while open, so what was
// typed is still there when it is next opened.
import { useEffect, useState } from "react";
import { Info, KeyRound } from "lucide-react";
import Dialog from "../components/Dialog";
import { choose_language } from "../i18n/translator";
import { useTranslation } from "../i18n/useTranslation";
import { app_version, open_vault_file_dialog } from "../session/commands";
import { Turns, useLifeTurns } from "../turns";
import ChangePasswordDialog from "./ChangePasswordDialog";

export interface SettingsModalProps {
  isOpen: boolean;
  onClose: () => void;
  currentVaultPath: string;
  onVaultPathChange: (path: string) => unknown;
  onChangePassword: (current: string, next: string) => Promise<void>;
  autoLockMin: number;
  onAutoLockChange: (minutes: number) => void;
  isLocked: boolean;
}

const AUTO_LOCK_CHOICES = [
  [0, "settings.never"],
  [1, "settings.min1"],
  [5, "settings.min5"],
  [15, "settings.min15"],
] as const;

const labelClass = "text-xs font-bold uppercase tracking-wider text-slate-400";
const selectClass =
  "rounded-lg border border-slate-200 bg-slate-50 px-3 py-1.5 text-sm text-slate-900 outline-none " +
  "focus:border-blue-500 focus:ring-4 focus:ring-blue-500/15";

export default function SettingsModal({
  isOpen,
  onClose,
  currentVaultPath,
  onVaultPathChange,
  onChangePassword,
  autoLockMin,
  onAutoLockChange,
  isLocked,
}: SettingsModalProps) {
  const { t, language } = useTranslation();
  const [version, setVersion] = useState("");
  const [isPasswordOpen, setIsPasswordOpen] = useState(false);
  const [pathRefusal, setPathRefusal] = useState("");
  // Passes at every closing: a lock or a switch of space closes the
  // settings, and a file chosen in a chooser that was opened before then
  // changes nothing.
  const [opening] = useState(() => new Turns());
  useEffect(() => {
    if (!isOpen) opening.pass();
  }, [isOpen, opening]);

  const life = useLifeTurns();
  useEffect(() => {
    const asked = life.take();
    app_version()
      .then((answer) => {
        if (asked()) setVersion(String(answer ?? ""));
      })
      .catch((failure) => console.error("Failed to read the version", failure));
  }, [life]);

  useEffect(() => {
    if (!isOpen) return;
    // The inner dialog closes first; the settings close on the next Escape.
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape") return;
      if (isPasswordOpen) setIsPasswordOpen(false);
      else onClose();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [isOpen, isPasswordOpen, onClose]);

  const changePath = async () => {
    try {
      const asked = opening.take();
      const path = await open_vault_file_dialog();
      if (path === null || !asked()) return;
      setPathRefusal("");
      // A path that can never hold a space is refused with its text, and
      // nothing is stored.
      const refusal = await onVaultPathChange(path);
      if (typeof refusal === "string" && refusal !== "") {
        setPathRefusal(refusal);
        return;
      }
      onClose();
    } catch (failure) {
      console.error("Failed to change space path", failure);
    }
  };

  return (
    <>
      {isOpen && (
        <Dialog
          overlayClassName="z-50 bg-slate-900/30 px-6"
          panelClassName="max-h-full w-full max-w-md gap-5 overflow-y-auto"
          label={t("settings.title")}
        >
          <h2 className="text-xl font-bold text-slate-900">{t("settings.title")}</h2>

          <section className="flex flex-col gap-2">
            <span className={labelClass}>{t("settings.spacePath")}</span>
            <div className="flex gap-2">
              <input
                type="text"
                readOnly
                value={currentVaultPath}
                aria-label={t("settings.spacePath")}
                className="min-w-0 flex-1 rounded-lg border border-slate-200 bg-slate-50 px-3 py-1.5 text-sm text-slate-600 outline-none"
              />
              <button
                type="button"
                onClick={() => void changePath()}
                className="rounded-lg bg-slate-100 px-3 py-1.5 text-sm font-medium text-slate-700 transition hover:bg-slate-200"
              >
                {t("settings.changeBtn")}
              </button>
            </div>
            {pathRefusal !== "" && (
              <p role="alert" className="text-xs break-words text-red-600">
                {pathRefusal}
              </p>
            )}
            <p className="flex items-start gap-1.5 text-xs text-slate-500">
              <Info className="mt-0.5 h-3.5 w-3.5 shrink-0" aria-hidden />
              {t("settings.pathNote")}
            </p>
          </section>

          <section className="flex flex-col gap-2">
            <span className={labelClass}>{t("settings.security")}</span>
            <button
              type="button"
              onClick={() => setIsPasswordOpen(true)}
              className="flex items-center gap-2 rounded-lg border border-slate-200 px-3 py-2 text-sm font-medium text-slate-700 transition hover:bg-slate-50"
            >
              <KeyRound className="h-4 w-4" aria-hidden />
              {t("settings.modifyPassword")}
            </button>
          </section>

          <section className="flex flex-col gap-3">
            <span className={labelClass}>{t("settings.preferences")}</span>
            <label className="flex items-center justify-between gap-4">
              <span className={labelClass}>{t("settings.autoLock")}</span>
              <select
                className={selectClass}
                value={String(autoLockMin)}
                onChange={(event) => onAutoLockChange(Number(event.target.value))}
              >
                {AUTO_LOCK_CHOICES.map(([minutes, key]) => (
                  <option key={minutes} value={String(minutes)}>
                    {t(key)}
                  </option>
                ))}
              </select>
            </label>
            <label className="flex items-center justify-between gap-4">
              <span className={labelClass}>{t("settings.language")}</span>
              <select className={selectClass} value={language} onChange={(event) => choose_language(event.target.value)}>
                <option value="en">{t("settings.langEn")}</option>
                <option value="zh">{t("settings.langZh")}</option>
              </select>
            </label>
          </section>

          <button
            type="button"
            onClick={onClose}
            className="rounded-xl bg-slate-900 px-4 py-2.5 text-sm font-semibold text-white transition hover:bg-slate-700"
          >
            {t("settings.doneBtn")}
          </button>

          <div className="text-center">
            <div className="text-sm font-semibold text-slate-700">{t("window.title")}</div>
            <div className="text-xs text-slate-400">
              {t("settings.version")} {version} {t("settings.cryptoEngine")}
            </div>
          </div>
        </Dialog>
      )}
      <ChangePasswordDialog
        isOpen={isOpen && isPasswordOpen}
        isLocked={isLocked}
        onChangePassword={onChangePassword}
        onClose={() => setIsPasswordOpen(false)}
      />
    </>
  );
}
