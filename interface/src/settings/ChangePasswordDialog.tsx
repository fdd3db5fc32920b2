// The settings' sub-dialog that seals the whole space afresh under a new
// master password. Its fields and messages survive closing the dialog and the
// settings; locking the space empties the fields, so typed passwords do not
// stay in the page while nobody is signed in.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import Dialog from "../components/Dialog";
import { useTranslation } from "../i18n/useTranslation";

const SUCCESS_CLOSE_MS = 1500;

export interface ChangePasswordDialogProps {
  isOpen: boolean;
  isLocked: boolean;
  onChangePassword: (current: string, next: string) => Promise<void>;
  onClose: () => void;
}

const fieldClass =
  "w-full rounded-xl border border-slate-200 bg-slate-50 px-4 py-2.5 text-sm text-slate-900 " +
  "placeholder:text-slate-400 outline-none transition focus:border-blue-500 focus:bg-white " +
  "focus:ring-4 focus:ring-blue-500/15";

// A field of blanks only counts as empty: the unlock screen refuses such a
// password, so a space sealed under it could never be opened again.
const isBlank = (text: string) => text.trim() === "";

export default function ChangePasswordDialog({ isOpen, isLocked, onChangePassword, onClose }: ChangePasswordDialogProps) {
  const { t } = useTranslation();
  const [currentPassword, setCurrentPassword] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [isUpdating, setIsUpdating] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const emptyFields = () => {
    setCurrentPassword("");
    setNewPassword("");
    setConfirmation("");
  };

  useEffect(() => {
    if (isLocked) emptyFields();
  }, [isLocked]);

  useEffect(
    () => () => {
      if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    },
    [],
  );

  const submit = async () => {
    setError("");
    setSuccess("");
    if (isBlank(currentPassword) || isBlank(newPassword) || isBlank(confirmation)) {
      setError("All password fields are required.");
      return;
    }
    if (newPassword !== confirmation) {
      setError("New passwords do not match.");
      return;
    }
    setIsUpdating(true);
    try {
      // Sent exactly as typed: only the emptiness check trims.
      await onChangePassword(currentPassword, newPassword);
      setSuccess("Password successfully updated.");
      emptyFields();
      if (closeTimer.current !== null) clearTimeout(closeTimer.current);
      closeTimer.current = setTimeout(() => {
        closeTimer.current = null;
        setSuccess("");
        onClose();
      }, SUCCESS_CLOSE_MS);
    } catch (failure) {
      const message = failure instanceof Error ? failure.message : "";
      setError(message || "Failed to update password.");
    } finally {
      setIsUpdating(false);
    }
  };

  const submitOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void submit();
  };

  if (!isOpen) return null;

  const incomplete = isBlank(currentPassword) || isBlank(newPassword) || isBlank(confirmation);
  const field = (placeholder: string, value: string, onChange: (text: string) => void, extra = {}) => (
    <input
      type="password"
      className={fieldClass}
      placeholder={placeholder}
      aria-label={placeholder}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      spellCheck={false}
      autoCorrect="off"
      autoCapitalize="off"
      autoComplete="off"
      {...extra}
    />
  );

  return (
    <Dialog
      overlayClassName="z-[60] bg-slate-900/40 px-6 backdrop-blur-sm"
      panelClassName="w-full max-w-sm gap-3"
      label={t("settings.changePwdTitle")}
    >
      <h3 className="text-lg font-bold text-slate-900">{t("settings.changePwdTitle")}</h3>
      <p className="text-xs text-amber-600">{t("settings.changePwdNote")}</p>
      {field(t("settings.currentPwd"), currentPassword, setCurrentPassword, { autoFocus: true })}
      {field(t("settings.newPwd"), newPassword, setNewPassword)}
      {field(t("settings.confirmNewPwd"), confirmation, setConfirmation, { onKeyDown: submitOnEnter })}
      {error !== "" && (
        <p role="alert" className="text-sm font-medium text-red-600">
          {error}
        </p>
      )}
      {success !== "" && (
        <p role="status" className="text-sm font-medium text-green-600">
          {success}
        </p>
      )}
      <div className="mt-2 flex justify-end gap-2">
        <button
          type="button"
          onClick={onClose}
          className="rounded-lg px-4 py-2 text-sm font-medium text-slate-600 transition hover:bg-slate-100"
        >
          {t("settings.cancel")}
        </button>
        <button
          type="button"
          onClick={() => void submit()}
          disabled={isUpdating || incomplete}
          className={
            "rounded-lg bg-slate-900 px-4 py-2 text-sm font-semibold text-white transition hover:bg-slate-700 " +
            "disabled:cursor-not-allowed disabled:opacity-50"
          }
        >
          {isUpdating ? t("settings.updating") : t("settings.updatePwd")}
        </button>
      </div>
    </Dialog>
  );
}
