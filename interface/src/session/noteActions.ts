// What the sidebar and the editor do to the open space's notes: a new note,
// another active note, a deleted note, an edit reported, a note key's hash,
// the session's note keys, and reading the notes as they stand.
import { confirm_dialog } from "./commands";
import type { FlushPendingEdits } from "./sessionHandlers";
import { DELETED_MARKER, type SessionStore } from "./sessionStore";
import { unlock_period } from "./unlockPeriod";
import { fallback_title, new_document, untitled, unused_id, update_document } from "./vaultDocument";
import { translator } from "../i18n/translator";
import { take_turn } from "../turns";

export function note_actions(store: SessionStore, flushPendingEdits: FlushPendingEdits) {
  const onContentChange = (id: string, html: string, title: string) => {
    if (store.get().isLocked) return;
    const nextTitle = title !== "" ? title : fallback_title(html, untitled());
    store.update({
      documents: store
        .get()
        .documents.map((doc) => (doc.id === id ? update_document(doc, { content: html, title: nextTitle }) : doc)),
    });
    store.mark_unsaved(id);
  };

  const onUpdateDocHash = (id: string, hash: string) => {
    store.update({
      documents: store
        .get()
        .documents.map((doc) => (doc.id === id ? update_document(doc, { hushletKeyHash: hash }) : doc)),
    });
  };

  // Note list: every step that changes the active note or reads the notes
  // delivers the editor's pending edit first.
  const onNewDoc = () => {
    flushPendingEdits();
    const { documents } = store.get();
    const note = new_document(untitled(), unused_id(documents));
    store.update({ documents: [note, ...documents], activeDocId: note.id });
    store.mark_unsaved(note.id);
  };

  const onDocSelect = (id: string) => {
    flushPendingEdits();
    store.update({ activeDocId: id });
  };

  const onDeleteDoc = async (id: string) => {
    if (store.get().isLocked) return;
    const t = translator().translate;
    const asked = take_turn(unlock_period(store));
    let answer: boolean;
    try {
      answer = await confirm_dialog({ message: t("app.deleteConfirm"), title: t("window.title"), kind: "warning" });
    } catch (failure) {
      console.error("Delete question failed", failure);
      return;
    }
    if (!answer || !asked()) return;
    flushPendingEdits();
    const current = store.get();
    const remaining = current.documents.filter((doc) => doc.id !== id);
    if (remaining.length === 0) {
      // The space always holds one note; this one is not marked unsaved.
      const note = new_document(untitled(), unused_id(current.documents));
      store.update({ documents: [note], activeDocId: note.id });
    } else {
      const activeDocId = current.activeDocId === id ? remaining[0].id : current.activeDocId;
      store.update({ documents: remaining, activeDocId });
    }
    store.mark_unsaved(DELETED_MARKER);
  };

  const onOpenSettings = () => store.update({ isSettingsOpen: true });

  /** App's notes as they stand once every pending edit is in. */
  const readNotes = () => {
    flushPendingEdits();
    const { documents, activeDocId } = store.get();
    return { activeDoc: documents.find((doc) => doc.id === activeDocId) ?? null, documents };
  };

  return { onNewDoc, onDocSelect, onDeleteDoc, onOpenSettings, readNotes, onContentChange, onUpdateDocHash };
}

/**
 * Sets or clears the session key of the note `activeDocId`. A key tried in
 * one unlock and answered after the lock is remembered nowhere: the locked
 * store holds no key.
 */
export function session_key_setter(store: SessionStore, activeDocId: string | null) {
  const stillUnlocked = take_turn(unlock_period(store));
  return (key?: string | null) => {
    if (activeDocId === null || store.get().isLocked || !stillUnlocked()) return;
    const keys = new Map(store.get().sessionHushletKeys);
    if (key) keys.set(activeDocId, key);
    else keys.delete(activeDocId);
    store.update({ sessionHushletKeys: keys });
  };
}
