// Turns the selected passage into a sealed secret under the note's own key.
// The first seal in a note sets its key (typed twice) and stores the key's
// hash; later seals test the typed key against that hash before anything is
// sent to the native side, and a remembered key needs no typing at all.
import { useEffect, useRef, useState } from "react";
import Dialog from "../components/Dialog";
import CoverTextBox from "./CoverTextBox";
import type { HushletAttributes, SealRequest, NoteKeyProps } from "../editor/dialogTypes";
import { useTranslation } from "../i18n/useTranslation";
import { encrypt_secret } from "../session/commands";
import { sha256Hex } from "./sha256Hex";
import { keyFieldClass, overlayButtonClass, primaryButtonClass, secretInputProps } from "./dialogStyles";

const ENCRYPTION_FAILED = "Encryption failed";

export interface SealDialogProps extends NoteKeyProps {
  request: SealRequest | null;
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
  const currentSerial = useRef<number | null>(null);
  useEffect(() => {
    currentSerial.current = request?.serial ?? null;
  }, [request]);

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
  const canSave =
    !blank(secretText) && (keyRemembered || (!blank(key) && (hasHash || !blank(confirmation))));

  const seal = async () => {
    if (blank(key) || blank(secretText) || sealing.current) return;
    const serial = request.serial;
    const noteId = activeDoc.id;
    sealing.current = true;
    try {
      const typedHash = await sha256Hex(key);
      if (hasHash) {
        if (typedHash !== keyHash) {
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
      onSetSessionHushletKey(key);
      let encryptedSecret: string;
      try {
        encryptedSecret = await encrypt_secret(secretText, key);
      } catch {
        setError(ENCRYPTION_FAILED);
        return;
      }
      // A dialog closed while the seal ran no longer owns the selection.
      if (currentSerial.current !== serial) return;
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
              {...secretInputProps}
            />
          )}
        </div>
      )}
      {/* Shown with a remembered key too: a seal that silently did nothing would look like success. */}
      {error !== "" && (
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
