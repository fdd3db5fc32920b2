// Turns the selected passage into a sealed secret under the note's own key.
// The first seal in a note sets its key (typed twice) and stores the key's
// hash; later seals test the typed key against that hash before anything is
// sent to the native side, and a remembered key needs no typing at all. A
// wrong key counts in the same back-off as the reveal, so this dialog cannot
// be used to try keys faster.
import { useEffect, useRef, useState } from "react";
import Dialog from "../components/Dialog";
import CoverTextBox from "./CoverTextBox";
import LockoutBanner from "./LockoutBanner";
import { clear_primary_selection } from "./primarySelection";
import type { HushletAttributes, SealRequest, NoteKeyProps } from "../editor/dialogTypes";
import type { useAttemptBackoff } from "../hooks/useAttemptBackoff";
import { useTranslation } from "../i18n/useTranslation";
import { encrypt_secret } from "../session/commands";
import { Turns } from "../turns";
import { sha256Hex } from "./sha256Hex";
import { keyFieldClass, overlayButtonClass, primaryButtonClass, secretInputProps } from "./dialogStyles";

const ENCRYPTION_FAILED = "Encryption failed";

export interface SealDialogProps extends NoteKeyProps {
  request: SealRequest | null;
  /** The back-off the reveal dialog counts in, shared by all notes. */
  backoff: ReturnType<typeof useAttemptBackoff>;
  onSeal: (attributes: HushletAttributes) => void;
  onClose: () => void;
}

const blank = (text: string) => text.trim() === "";

export default function SealDialog({
  request,
  activeDoc,
  sessionHushletKey,
  onSetSessionHushletKey,
  onUpdateDocHash,
  backoff,
  onSeal,
  onClose,
}: SealDialogProps) {
  const { t } = useTranslation();
  const [openedSerial, setOpenedSerial] = useState<number | null>(null);
  const [coverText, setCoverText] = useState("");
  const [secretText, setSecretText] = useState("");
  const [key, setKey] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState("");
  const sealing = useRef(false);
  // Passes at every opening and closing.
  const [shown] = useState(() => new Turns());
  useEffect(() => shown.pass(), [request, shown]);

  // A secret selected in the text area stays in the desktop's selection after
  // the dialog has gone: it is taken back whenever the dialog closes.
  const wasOpen = useRef(false);
  useEffect(() => {
    if (request) {
      wasOpen.current = true;
    } else if (wasOpen.current) {
      wasOpen.current = false;
      clear_primary_selection();
    }
  }, [request]);
  useEffect(
    () => () => {
      if (wasOpen.current) clear_primary_selection();
    },
    [],
  );

  // Each opening starts from the selection and the remembered key; closing
  // drops whatever was typed, so no key or secret outlives the dialog.
  const shownSerial = request?.serial ?? null;
  if (shownSerial !== openedSerial) {
    setOpenedSerial(shownSerial);
    setCoverText(request?.text ?? "");
    setSecretText(request?.text ?? "");
    setKey(request ? (sessionHushletKey ?? "") : "");
    setConfirmation("");
    setError("");
  }

  if (!request || !activeDoc) return null;

  const keyHash = activeDoc.hushletKeyHash;
  const hasHash = typeof keyHash === "string" && keyHash !== "";
  const keyRemembered = sessionHushletKey !== null && sessionHushletKey !== "";
  // Only a key tested against the note's hash waits for a lockout, like the
  // reveal's: a remembered key was proven before it and is not tried again,
  // and a first seal, which sets the note's key, tests nothing.
  const keyHeldBack = hasHash && !keyRemembered && backoff.isLockedOut;
  // Why Save stays disabled although everything is filled in: a secret that
  // is its own cover would stay readable in the note, and a seal over an
  // image or an earlier sealed passage would delete them.
  const refusal = !request.onlyText
    ? t("hushlet.textOnly")
    : !blank(secretText) && secretText.trim() === coverText.trim()
      ? t("hushlet.sameAsCover")
      : "";
  const canSave =
    refusal === "" &&
    !keyHeldBack &&
    !blank(secretText) &&
    (keyRemembered || (!blank(key) && (hasHash || !blank(confirmation))));

  const seal = async () => {
    if (!canSave || blank(key) || sealing.current) return;
    const typedKey = !keyRemembered || key !== sessionHushletKey;
    const testedKey = hasHash && typedKey;
    if (testedKey && backoff.isRefusing()) return;
    const asked = shown.take();
    const noteId = activeDoc.id;
    sealing.current = true;
    try {
      const typedHash = await sha256Hex(key);
      if (testedKey && backoff.isRefusing()) return;
      if (hasHash) {
        if (typedHash !== keyHash) {
          backoff.recordFailure();
          setError(t("hushlet.keyIncorrect"));
          return;
        }
      } else {
        if (key !== confirmation) {
          setError(t("hushlet.keyMismatch"));
          return;
        }
        onUpdateDocHash(noteId, typedHash);
      }
      if (typedKey) onSetSessionHushletKey(key);
      let encryptedSecret: string;
      try {
        encryptedSecret = await encrypt_secret(secretText, key);
      } catch {
        setError(ENCRYPTION_FAILED);
        return;
      }
      // A dialog closed while the seal ran no longer owns the selection.
      if (!asked()) return;
      onSeal({ coverText, encryptedSecret });
      onClose();
    } finally {
      sealing.current = false;
    }
  };

  return (
    <Dialog
      overlayClassName="z-50 bg-black/20"
      panelClassName="w-[480px] max-w-[calc(100vw-2rem)] gap-4"
      labelledBy="seal-dialog-title"
    >
      <h2 id="seal-dialog-title" className="text-lg font-bold text-slate-900">
        {t("modal.title")}
      </h2>

      <CoverTextBox coverText={coverText} />

      {!keyRemembered && (
        <div className="flex flex-col gap-2">
          <input
            type="password"
            className={keyFieldClass}
            placeholder={hasHash ? t("modal.keyPlaceholder") : t("hushlet.setKey")}
            aria-label={hasHash ? t("modal.keyPlaceholder") : t("hushlet.setKey")}
            value={key}
            onChange={(event) => setKey(event.target.value)}
            disabled={keyHeldBack}
            {...secretInputProps}
          />
          <p className="text-xs text-slate-500">{hasHash ? t("hushlet.verifyKey") : t("hushlet.setKey")}</p>
          {!hasHash && (
            <input
              type="password"
              className={keyFieldClass}
              placeholder={t("hushlet.confirmKey")}
              aria-label={t("hushlet.confirmKey")}
              value={confirmation}
              onChange={(event) => setConfirmation(event.target.value)}
              disabled={keyHeldBack}
              {...secretInputProps}
            />
          )}
        </div>
      )}
      {/* Shown with a remembered key too: a seal that silently did nothing would look like success. */}
      {keyHeldBack && backoff.countdown > 0 && <LockoutBanner seconds={backoff.countdown} />}
      {error !== "" && !keyHeldBack && (
        <p role="alert" className="-mt-2 text-xs text-red-600">
          {error}
        </p>
      )}

      <label className="flex flex-col gap-2">
        <span className="text-sm font-medium text-slate-700">{t("modal.hushlet")}</span>
        <textarea
          rows={4}
          autoFocus
          className="resize-none rounded-xl border border-slate-200 bg-slate-50 px-4 py-3 text-sm text-slate-900 outline-none transition focus:border-blue-500 focus:bg-white focus:ring-4 focus:ring-blue-500/15"
          placeholder={t("modal.secretPlaceholder")}
          value={secretText}
          onChange={(event) => setSecretText(event.target.value)}
          {...secretInputProps}
        />
      </label>

      {refusal !== "" && (
        <p data-testid="seal-refusal" className="-mt-2 text-xs text-amber-700">
          {refusal}
        </p>
      )}

      <div className="flex justify-end gap-2">
        <button type="button" className={overlayButtonClass} onClick={onClose}>
          {t("modal.cancel")}
        </button>
        <button type="button" className={primaryButtonClass} disabled={!canSave} onClick={() => void seal()}>
          {t("modal.seal")}
        </button>
      </div>
    </Dialog>
  );
}
