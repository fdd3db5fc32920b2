// The right-hand column of an unlocked space: the rich-text editor for the
// active note, its toolbar and floating menu, and the dialogs that hang off
// it. Changes reach App as debounced reports; whatever is still pending is
// delivered at once whenever App's notes are about to be read.
import { createDocument, Editor } from "@tiptap/core";
import { EditorState, Selection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { EditorContent } from "@tiptap/react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import ExportDialog from "../export/ExportDialog";
import { useAttemptBackoff } from "../hooks/useAttemptBackoff";
import { translator } from "../i18n/translator";
import { useTranslation } from "../i18n/useTranslation";
import RevealDialog from "../secrets/RevealDialog";
import SealDialog from "../secrets/SealDialog";
import { usePendingEditFlusher } from "../session/pendingEdits";
import { untitled, type VaultDocument } from "../session/vaultDocument";
import { useLifeTurns } from "../turns";
import { ChangeReporter } from "./changeReporter";
import { DelayedInserts } from "./delayedInserts";
import type { HushletAttributes, HushletTarget, NoteKeyProps, SealRequest } from "./dialogTypes";
import { CONTENT_ATTRIBUTES, editor_extensions } from "./editorExtensions";
import EditorToolbar from "./EditorToolbar";
import { hushlet_at } from "./hushletNode";
import SelectionMenu from "./SelectionMenu";
import { forget_stale_selection } from "./staleSelection";

export interface EditorPaneProps {
  activeDoc: VaultDocument;
  documents: readonly VaultDocument[];
  vaultPassword: string;
  sessionHushletKey: string | null;
  onSetSessionHushletKey: (key?: string | null) => void;
  onUpdateDocHash: (id: string, hash: string) => void;
  onContentChange: (id: string, html: string, title: string) => void;
  onSave: () => unknown;
  hasUnsavedChanges: boolean;
  isSaving: boolean;
  isSaved: boolean;
  /** The last failed save's text, shown beside Save. */
  saveError?: string;
  /** Delivers every pending edit, then reads App's current notes. */
  readNotes: () => { activeDoc: VaultDocument | null; documents: readonly VaultDocument[] };
  /** A new value puts the keyboard focus into the editor, at the start of the note (after New Note). */
  focusRequest?: number;
}

/** Replaces the shown document without a change report and with a fresh undo history. */
function load_content(editor: Editor, content: string): void {
  const doc = createDocument(content, editor.schema, editor.options.parseOptions);
  editor.view.updateState(EditorState.create({ schema: editor.schema, doc, plugins: editor.state.plugins }));
}

export default function EditorPane(props: EditorPaneProps) {
  const { activeDoc, vaultPassword, hasUnsavedChanges, isSaving, isSaved } = props;
  const { language } = useTranslation();
  const latest = useRef(props);
  latest.current = props;

  const [editor, setEditor] = useState<Editor | null>(null);
  const editorRef = useRef<Editor | null>(null);
  const loadedId = useRef<string | null>(null);
  const reporter = useMemo(
    () => new ChangeReporter((id, html, title) => latest.current.onContentChange(id, html, title), untitled),
    [],
  );
  usePendingEditFlusher(() => reporter.deliver());

  const [sealRequest, setSealRequest] = useState<SealRequest | null>(null);
  const [revealTarget, setRevealTarget] = useState<HushletTarget | null>(null);
  const [isExportOpen, setIsExportOpen] = useState(false);
  // Wrong keys in the seal and the reveal dialog count together.
  const keyBackoff = useAttemptBackoff();
  const sealSerial = useRef(0);
  const sealRange = useRef<{ from: number; to: number } | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  // The open note: it passes whenever another note opens and when the pane
  // goes (the space locked). Pictures are read after they are chosen or
  // pasted; one read for a note must never land in another note, nor in a
  // later unlock.
  const openNote = useLifeTurns();
  const inserts = useMemo(() => new DelayedInserts(openNote.take), [openNote]);

  // Built on mount and again for every language, from App's current copy of the note.
  useLayoutEffect(() => {
    const note = latest.current.readNotes().activeDoc ?? latest.current.activeDoc;
    const built = new Editor({
      extensions: editor_extensions(translator().translate("editor.placeholder")),
      content: note.content,
      editorProps: {
        attributes: CONTENT_ATTRIBUTES,
        handleClick: (view: EditorView, position: number, event: MouseEvent) => {
          const target = event.target;
          if (!(target instanceof Element) || !target.closest('span[data-type="hushletNode"]')) return false;
          const node = hushlet_at(view.state.doc, position);
          if (!node) return false;
          event.preventDefault();
          setRevealTarget({ coverText: String(node.attrs.coverText), encryptedSecret: String(node.attrs.encryptedSecret) });
          return true;
        },
        ...inserts.editor_props,
      },
      onUpdate: () => reporter.document_changed(),
    });
    editorRef.current = built;
    loadedId.current = note.id;
    reporter.loaded(built, note.id);
    inserts.attach(built);
    setEditor(built);
    return () => {
      reporter.detach();
      inserts.detach();
      editorRef.current = null;
      built.destroy();
    };
  }, [reporter, inserts, language]);

  // Another note became active: what was pending for the previous one goes first.
  useLayoutEffect(() => {
    if (!editor || editor.isDestroyed || loadedId.current === activeDoc.id) return;
    reporter.deliver();
    openNote.pass();
    load_content(editor, activeDoc.content);
    loadedId.current = activeDoc.id;
    reporter.loaded(editor, activeDoc.id);
    forget_stale_selection(editor.view);
  }, [editor, reporter, openNote, activeDoc.id, activeDoc.content]);

  // After New Note the first keys typed are the new note's title: the focus
  // leaves the button at once (Space or Enter there would make another note).
  // A rebuild for another language keeps the focus where it is.
  const focusedRequest = useRef(0);
  useLayoutEffect(() => {
    const request = props.focusRequest ?? 0;
    if (!editor || editor.isDestroyed || request === focusedRequest.current) return;
    focusedRequest.current = request;
    const { view } = editor;
    view.dispatch(view.state.tr.setSelection(Selection.atStart(view.state.doc)));
    view.focus();
  }, [editor, props.focusRequest]);

  // One Escape closes one dialog: reveal, else export, else seal.
  const openDialogs = useRef({ revealTarget, isExportOpen, sealRequest });
  openDialogs.current = { revealTarget, isExportOpen, sealRequest };
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      const open = openDialogs.current;
      if (open.revealTarget) {
        open.revealTarget = null;
        setRevealTarget(null);
      } else if (open.isExportOpen) {
        open.isExportOpen = false;
        setIsExportOpen(false);
      } else if (open.sealRequest) {
        open.sealRequest = null;
        setSealRequest(null);
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  const openSeal = useCallback((text: string, from: number, to: number, onlyText: boolean) => {
    sealRange.current = { from, to };
    sealSerial.current += 1;
    setSealRequest({ text, serial: sealSerial.current, onlyText });
  }, []);

  /** One sealed node in place of the selection that opened the seal dialog. */
  const insertHushlet = useCallback((attributes: HushletAttributes) => {
    const current = editorRef.current;
    if (!current || current.isDestroyed) return;
    const chain = current.chain().focus();
    const range = sealRange.current;
    if (range && range.to <= current.state.doc.content.size) chain.setTextSelection(range);
    chain.setHushletNode(attributes).run();
  }, []);

  const readNotes = useCallback(() => latest.current.readNotes(), []);
  const noteKey: NoteKeyProps = {
    activeDoc,
    sessionHushletKey: props.sessionHushletKey,
    onSetSessionHushletKey: props.onSetSessionHushletKey,
    onUpdateDocHash: props.onUpdateDocHash,
  };

  // Which dialogs are open, on the pane for tests and the window checks.
  const shownDialogs = [revealTarget && "reveal", isExportOpen && "export", sealRequest && "seal"].filter(Boolean);

  if (!editor) return null;

  return (
    <div className="relative w-full px-8 py-12 sm:px-16 sm:py-24" data-open-dialogs={shownDialogs.join(" ")}>
      <EditorToolbar
        onExport={() => setIsExportOpen(true)}
        onSave={() => void props.onSave()}
        canSave={!isSaving && vaultPassword !== ""}
        hasUnsavedChanges={hasUnsavedChanges}
        isSaved={isSaved}
        saveError={props.saveError}
      />
      <SelectionMenu
        editor={editor}
        onInsertImage={() => {
          inserts.image_choice_opened();
          fileInput.current?.click();
        }}
        onSeal={openSeal}
      />
      <EditorContent editor={editor} />
      <input
        ref={fileInput}
        type="file"
        accept="image/*"
        hidden
        data-testid="image-file-input"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          inserts.image_chosen(file);
        }}
      />
      {/* Dialog block: the seal, reveal and export dialogs, always mounted while the pane is. */}
      <SealDialog
        request={sealRequest}
        {...noteKey}
        backoff={keyBackoff}
        onSeal={insertHushlet}
        onClose={() => setSealRequest(null)}
      />
      <RevealDialog
        target={revealTarget}
        {...noteKey}
        backoff={keyBackoff}
        onClose={() => setRevealTarget(null)}
      />
      <ExportDialog isOpen={isExportOpen} readNotes={readNotes} onClose={() => setIsExportOpen(false)} />
    </div>
  );
}
