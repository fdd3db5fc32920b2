// Opens one sealed secret. A remembered key opens it at once; a typed key
// opens it when the passage itself takes it, and every refused key feeds the
// back-off that EditorPane shares between notes.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { AlertCircle } from "lucide-react";
import Dialog from "../components/Dialog";
import CoverTextBox from "./CoverTextBox";
import LockoutBanner from "./LockoutBanner";
import { clear_primary_selection } from "./primarySelection";
import { copy_from_secret, forget_secret_copy } from "./secretClipboard";
import type { HushletTarget, NoteKeyProps } from "../editor/dialogTypes";
import type { useAttemptBackoff } from "../hooks/useAttemptBackoff";
import { useTranslation } from "../i18n/useTranslation";
import { decrypt_secret, is_newer_version } from "../session/commands";
import { Turns } from "../turns";
import { sha256Hex } from "./sha256Hex";
import { keyFieldClass, overlayButtonClass, primaryButtonClass, secretInputProps } from "./dialogStyles";

// A fixed text, the same in every interface language.
const NEWER_VERSION_TEXT = "此寂笺由更高版本的加密算法生成，请升级软件。";

export interface RevealDialogProps extends NoteKeyProps {
  target: HushletTarget | null;
  backoff: ReturnType<typeof useAttemptBackoff>;
  onClose: () => void;
}

export default function RevealDialog({
  target,
  activeDoc,
  sessionHushletKey,
  onSetSessionHushletKey,
  onUpdateDocHash,
  backoff,
  onClose,
}: RevealDialogProps) {
  const { t } = useTranslation();
  const [key, setKey] = useState("");
  const [plaintext, setPlaintext] = useState<string | null>(null);
  const [error, setError] = useState("");
  const [isNewerVersion, setIsNewerVersion] = useState(false);
  // Passes at every opening, closing and key change: an answer that comes
  // back for an earlier one is dropped, so no plaintext lands in a dialog
  // that has moved on and no key is remembered for the wrong note.
  const [shown] = useState(() => new Turns());
  // One typed key at a time: keys queued behind a slow answer would all be
  // tried before the back-off could hold them.
  const revealing = useRef(false);

  // A shown secret may have been selected or copied, and the desktop keeps
  // both after the page has dropped them: they are taken back when the
  // dialog closes, and when the space locks (the pane and this dialog unmount).
  const plaintextShown = useRef(false);
  const revealed = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (plaintext === null) return;
    plaintextShown.current = true;
    const onCopy = (event: ClipboardEvent) => copy_from_secret(event, revealed.current);
    document.addEventListener("copy", onCopy, true);
    return () => document.removeEventListener("copy", onCopy, true);
  }, [plaintext]);
  useEffect(
    () => () => {
      clear_primary_selection();
      forget_secret_copy();
    },
    [],
  );

  useEffect(() => {
    shown.pass();
    const asked = shown.take();
    if (!target) {
      if (plaintextShown.current) {
        plaintextShown.current = false;
        clear_primary_selection();
        forget_secret_copy();
      }
      setKey("");
      setPlaintext(null);
      setError("");
      setIsNewerVersion(false);
      return;
    }
    if (!sessionHushletKey) {
      setKey("");
      setPlaintext(null);
      return;
    }
    // A remembered key is tried without the hash test and regardless of a
    // lockout. It is the note's own key, so a passage it does not open was
    // sealed elsewhere (cut or copied from another note): the key stays
    // remembered, and the field waits for that passage's key, silently and
    // without a count.
    const remembered = sessionHushletKey;
    decrypt_secret(target.encryptedSecret, remembered).then(
      (opened) => {
        if (!asked()) return;
        setKey(remembered);
        setPlaintext(opened);
        setError("");
      },
      () => {
        if (!asked()) return;
        setKey("");
        setPlaintext(null);
      },
    );
  }, [target, sessionHushletKey, shown]);

  if (!target) return null;

  const keyHash = activeDoc?.hushletKeyHash;
  const hasHash = typeof keyHash === "string" && keyHash !== "";
  const fieldDisabled = backoff.isLockedOut || isNewerVersion;
  const canReveal = key.trim() !== "" && !fieldDisabled;

  const reveal = async () => {
    if (backoff.isRefusing() || key.trim() === "" || !activeDoc || revealing.current) return;
    revealing.current = true;
    try {
      await tryKey(key, activeDoc.id);
    } finally {
      revealing.current = false;
    }
  };

  const tryKey = async (typed: string, noteId: string) => {
    const asked = shown.take();
    setIsNewerVersion(false);
    const typedHash = await sha256Hex(typed);
    // A passage cut or copied from another note stays sealed under that
    // note's key, so a key other than this note's may still open it: the
    // passage itself decides. Only this note's own key is remembered for it.
    const isNoteKey = !hasHash || typedHash === keyHash;
    if (target.encryptedSecret === "") {
      // Nothing opens a passage without sealed text: the note's own key
      // does nothing, any other is refused as a key that opens nothing.
      if (!isNoteKey) {
        backoff.recordFailure();
        if (asked()) setError(t("hushlet.keyIncorrect"));
      }
      return;
    }
    let opened: string;
    try {
      opened = await decrypt_secret(target.encryptedSecret, typed);
    } catch (failure) {
      if (is_newer_version(failure)) {
        if (asked()) setIsNewerVersion(true);
        return;
      }
      backoff.recordFailure();
      if (asked()) setError(t("hushlet.keyIncorrect"));
      return;
    }
    // A lockout that began while this key was being tried holds its answer
    // back too: nothing shown, nothing remembered.
    if (!asked() || backoff.isRefusing()) return;
    if (!hasHash) onUpdateDocHash(noteId, typedHash);
    setPlaintext(opened);
    if (isNoteKey) onSetSessionHushletKey(typed);
    setError("");
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    if (canReveal) void reveal();
  };

  const showError = error !== "" && !backoff.isLockedOut && !isNewerVersion;
  const showLockout = backoff.isLockedOut && backoff.countdown > 0 && !isNewerVersion;

  return (
    <Dialog
      overlayClassName="z-50 bg-black/5 backdrop-blur-sm"
      panelClassName="w-[500px] max-w-[calc(100vw-2rem)] gap-4"
      labelledBy="reveal-dialog-title"
    >
      <h2 id="reveal-dialog-title" className="text-lg font-bold text-slate-900">
        {t("reveal.title")}
      </h2>

      <CoverTextBox coverText={target.coverText} />

      {plaintext !== null ? (
        <div className="rounded-xl border border-blue-100 bg-blue-50 px-4 py-3">
          <div className="text-xs font-semibold uppercase tracking-wide text-blue-500">{t("modal.decryptedText")}</div>
          <div ref={revealed} data-testid="revealed-secret" className="mt-1 whitespace-pre-wrap break-all text-sm text-slate-900">
            {plaintext}
          </div>
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          <input
            type="password"
            className={keyFieldClass}
            placeholder={t("reveal.placeholder")}
            aria-label={t("reveal.placeholder")}
            value={key}
            onChange={(event) => setKey(event.target.value)}
            onKeyDown={onKeyDown}
            disabled={fieldDisabled}
            autoFocus
            {...secretInputProps}
          />
          {showError && (
            <p role="alert" className="text-xs text-red-600">
              {error}
            </p>
          )}
          {showLockout && <LockoutBanner seconds={backoff.countdown} />}
          {isNewerVersion && (
            <div
              role="status"
              className="flex items-center gap-2 rounded-xl border border-amber-200 bg-amber-50 px-4 py-3 text-sm text-amber-800"
            >
              <AlertCircle size={14} className="shrink-0" aria-hidden />
              <span>{NEWER_VERSION_TEXT}</span>
            </div>
          )}
        </div>
      )}

      <div className="flex justify-end gap-2">
        <button type="button" className={overlayButtonClass} onClick={onClose}>
          {t("reveal.close")}
        </button>
        {plaintext === null && (
          <button type="button" className={primaryButtonClass} disabled={!canReveal} onClick={() => void reveal()}>
            {t("reveal.reveal")}
          </button>
        )}
      </div>
    </Dialog>
  );
}
