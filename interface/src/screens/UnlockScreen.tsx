import { useState, type FormEvent } from "react";
import { AlertCircle, Lock } from "lucide-react";
import { useAttemptBackoff } from "../hooks/useAttemptBackoff";
import { useTranslation } from "../i18n/useTranslation";
import { is_newer_version } from "../session/commands";
import type { CreateAnswer, UnlockAnswer } from "../session/unlockSpace";

export interface UnlockScreenProps {
  isVaultExists: boolean;
  onUnlock: (password: string) => Promise<UnlockAnswer | undefined> | UnlockAnswer | undefined;
  onCreate: (password: string) => Promise<CreateAnswer | undefined> | CreateAnswer | undefined;
  error: string;
}

const fieldClass =
  "w-full rounded-xl border border-slate-200 bg-slate-50 px-4 py-3 text-[15px] text-slate-900 " +
  "placeholder:text-slate-400 outline-none transition focus:border-blue-500 focus:bg-white " +
  "focus:ring-4 focus:ring-blue-500/15 disabled:cursor-not-allowed disabled:opacity-50";

export default function UnlockScreen({ isVaultExists, onUnlock, onCreate, error }: UnlockScreenProps) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [localMessage, setLocalMessage] = useState("");
  const [isNewerVersion, setIsNewerVersion] = useState(false);
  const backoff = useAttemptBackoff();
  const createMode = !isVaultExists;
  const disabled = backoff.isLockedOut || isNewerVersion;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (backoff.isRefusing()) return;
    setLocalMessage("");
    setIsNewerVersion(false);
    if (password.trim() === "") return;

    if (createMode) {
      if (password !== confirmation) {
        setLocalMessage(t("unlock.passwordMismatch"));
        return;
      }
      // A create can only fail on the file (App shows the save's own text),
      // never on the password, so it is not counted as a failed attempt.
      await onCreate(password);
      return;
    }

    const answer = await onUnlock(password);
    if (answer?.success !== false) return;
    if (is_newer_version(answer.error)) {
      setIsNewerVersion(true);
      return;
    }
    if (answer.attempt === false) return;
    backoff.recordFailure();
  };

  const message = localMessage || error;
  const showError = message !== "" && !backoff.isLockedOut && !isNewerVersion;
  const showLockout = backoff.isLockedOut && backoff.countdown > 0 && !isNewerVersion;

  return (
    // Placed over the page without position: fixed, which gives the screen a
    // composited layer of its own: taking that layer down as the space opens
    // waits for the compositor's frame in progress, about half a second with
    // a large space, before the first note can be built.
    <div className="absolute inset-0 flex items-center justify-center overflow-auto bg-white px-6">
      <form onSubmit={submit} className="flex w-full max-w-sm flex-col gap-4" noValidate>
        <div className="mb-2 flex items-center justify-center gap-3">
          <img src="/logo.png" alt="Tolvenar Logo" className="h-12 w-12 select-none" draggable={false} />
          <h1 className="text-3xl font-bold tracking-tight text-slate-900">{t("window.title")}</h1>
        </div>
        {createMode && <p className="-mt-2 mb-2 text-center text-sm text-slate-500">{t("unlock.createTitle")}</p>}

        <input
          type="password"
          className={fieldClass}
          placeholder={t("unlock.placeholder")}
          value={password}
          onChange={(event) => setPassword(event.target.value)}
          disabled={disabled}
          autoFocus
          autoComplete={createMode ? "new-password" : "current-password"}
          aria-label={t("unlock.placeholder")}
        />
        {createMode && (
          <input
            type="password"
            className={fieldClass}
            placeholder={t("unlock.confirmPlaceholder")}
            value={confirmation}
            onChange={(event) => setConfirmation(event.target.value)}
            autoComplete="new-password"
            aria-label={t("unlock.confirmPlaceholder")}
          />
        )}

        {showError && (
          <p role="alert" className="animate-pulse text-center text-sm font-medium text-red-600">
            {message}
          </p>
        )}
        {showLockout && (
          <div
            role="status"
            className="flex items-center gap-2 rounded-xl border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700"
          >
            <Lock className="h-4 w-4 shrink-0" aria-hidden />
            <span>{t("unlock.lockout", { time: backoff.countdown })}</span>
          </div>
        )}
        {isNewerVersion && (
          <div
            role="status"
            className="flex items-center gap-2 rounded-xl border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-800"
          >
            <AlertCircle className="h-4 w-4 shrink-0" aria-hidden />
            <span>{t("unlock.newerVersion")}</span>
          </div>
        )}

        <button
          type="submit"
          disabled={disabled}
          className={
            "mt-1 rounded-xl bg-slate-900 px-4 py-3 text-[15px] font-semibold text-white shadow-sm transition " +
            "hover:bg-slate-700 focus-visible:outline-none focus-visible:ring-4 focus-visible:ring-blue-500/30 " +
            "disabled:cursor-not-allowed disabled:opacity-50"
          }
        >
          {createMode ? t("unlock.createButton") : t("unlock.button")}
        </button>
      </form>
    </div>
  );
}
