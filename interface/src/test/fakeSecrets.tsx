// Stand-ins for the secret commands and for the pane that holds the seal and
// reveal dialogs, so their behaviour can be tested without the editor.
import { act, render } from "@testing-library/react";
import { useState } from "react";
import type { HushletAttributes, HushletTarget, SealRequest } from "../editor/dialogTypes";
import { useAttemptBackoff } from "../hooks/useAttemptBackoff";
import RevealDialog from "../secrets/RevealDialog";
import SealDialog from "../secrets/SealDialog";
import type { VaultDocument } from "../session/vaultDocument";
import { vi } from "vitest";
import { on } from "./fakeBridge";

export const WRONG_KEY = "Decryption failed: Incorrect password or corrupted data";
export const NEWER_VERSION =
  "ERROR_NEWER_VERSION: 当前文件使用了更高版本的加密算法，请将 Tolvenar 升级至最新版以解锁。";

const toBase64 = (text: string) => btoa(String.fromCodePoint(...new TextEncoder().encode(text)));
const fromBase64 = (text: string) => new TextDecoder().decode(Uint8Array.from(atob(text), (c) => c.codePointAt(0)!));

/** A sealed-secret text the fake decrypt_secret opens with that key only. */
export function fakeSealed(plaintext: string, key: string): string {
  return "v1:" + toBase64(JSON.stringify([key, plaintext]));
}

/** encrypt_secret and decrypt_secret over fakeSealed, with the native error texts. */
export function installSecretCommands(): void {
  on("encrypt_secret", (args) => fakeSealed(String(args.plaintext), String(args.key)));
  on("decrypt_secret", (args) => {
    const text = String(args.ciphertext);
    const label = /^(v[^:]{0,8}):/.exec(text)?.[1];
    if (label !== undefined && label !== "v1") throw NEWER_VERSION;
    if (text === "" || text === "v1:") throw "Data too short";
    let opened: unknown;
    try {
      opened = JSON.parse(fromBase64(text.replace(/^v1:/, "")));
    } catch {
      throw WRONG_KEY;
    }
    const [key, plaintext] = opened as [string, string];
    if (key !== args.key) throw WRONG_KEY;
    return plaintext;
  });
}

interface PaneControls {
  openSeal(text: string, onlyText?: boolean): void;
  openReveal(target: HushletTarget): void;
  closeReveal(): void;
  select(id: string): void;
}

/**
 * The dialogs mounted as EditorPane mounts them, over notes and remembered
 * keys held like App holds them. lock() unmounts the pane and forgets every
 * key; unlock() mounts a fresh one over the same notes.
 */
export function renderSecretsPane(notes: VaultDocument[]) {
  const space = {
    documents: notes,
    activeId: notes[0].id,
    keys: new Map<string, string>(),
    sealed: [] as HushletAttributes[],
  };
  let controls: PaneControls | null = null;
  let setPeriod: (period: number) => void = () => undefined;
  let redraw: () => void = () => undefined;
  let serial = 0;

  function Pane() {
    const [sealRequest, setSealRequest] = useState<SealRequest | null>(null);
    const [revealTarget, setRevealTarget] = useState<HushletTarget | null>(null);
    const [, setTick] = useState(0);
    const backoff = useAttemptBackoff();
    redraw = () => setTick((tick) => tick + 1);
    const activeDoc = space.documents.find((doc) => doc.id === space.activeId) ?? null;
    const activeId = space.activeId;
    controls = {
      openSeal: (text, onlyText = true) => setSealRequest({ text, serial: ++serial, onlyText }),
      openReveal: (target) => setRevealTarget({ ...target }),
      closeReveal: () => setRevealTarget(null),
      select: (id) => {
        space.activeId = id;
        redraw();
      },
    };
    const onSetSessionHushletKey = (key: string | null) => {
      if (key) space.keys.set(activeId, key);
      else space.keys.delete(activeId);
      redraw();
    };
    const onUpdateDocHash = (id: string, hash: string) => {
      space.documents = space.documents.map((doc) => (doc.id === id ? { ...doc, hushletKeyHash: hash } : doc));
      redraw();
    };
    const sessionHushletKey = space.keys.get(activeId) ?? null;
    return (
      <>
        <SealDialog
          request={sealRequest}
          activeDoc={activeDoc}
          sessionHushletKey={sessionHushletKey}
          onSetSessionHushletKey={onSetSessionHushletKey}
          onUpdateDocHash={onUpdateDocHash}
          backoff={backoff}
          onSeal={(attributes) => space.sealed.push(attributes)}
          onClose={() => setSealRequest(null)}
        />
        <RevealDialog
          target={revealTarget}
          activeDoc={activeDoc}
          sessionHushletKey={sessionHushletKey}
          onSetSessionHushletKey={onSetSessionHushletKey}
          onUpdateDocHash={onUpdateDocHash}
          backoff={backoff}
          onClose={() => setRevealTarget(null)}
        />
      </>
    );
  }

  function Space() {
    const [period, setPeriodState] = useState(0);
    setPeriod = setPeriodState;
    return period < 0 ? null : <Pane key={period} />;
  }

  const view = render(<Space />);
  let period = 0;
  const step = (run: () => void) => act(async () => run());
  return {
    view,
    space,
    note: (id = space.activeId) => space.documents.find((doc) => doc.id === id)!,
    openSeal: (text: string, onlyText?: boolean) => step(() => controls!.openSeal(text, onlyText)),
    openReveal: (target: HushletTarget) => step(() => controls!.openReveal(target)),
    closeReveal: () => step(() => controls!.closeReveal()),
    select: (id: string) => step(() => controls!.select(id)),
    lock: () =>
      step(() => {
        space.keys.clear();
        setPeriod(-1);
      }),
    unlock: () => step(() => setPeriod(++period)),
  };
}

/** What the page puts into its selection from now on: the text of each range, and whether it holds an image. */
export function watchSelections() {
  const taken: { text: string; image: boolean }[] = [];
  const addRange = Selection.prototype.addRange;
  vi.spyOn(Selection.prototype, "addRange").mockImplementation(function (this: Selection, range: Range) {
    taken.push({ text: range.toString(), image: range.cloneContents().querySelector("img") !== null });
    addRange.call(this, range);
  });
  return taken;
}
