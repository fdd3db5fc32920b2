// The unlocked space: the note list on the left and the active note's editor
// filling the rest.
import { useCallback, useMemo, useState } from "react";
import EditorPane from "../editor/EditorPane";
import { useTranslation } from "../i18n/useTranslation";
import Sidebar from "../sidebar/Sidebar";
import type { SpaceSession } from "../session/useSpaceSession";

export interface MainLayoutProps {
  session: SpaceSession;
}

export default function MainLayout({ session }: MainLayoutProps) {
  const { t } = useTranslation();
  const { state } = session;
  const { documents, activeDocId } = state;
  const activeDoc = useMemo(() => documents.find((doc) => doc.id === activeDocId) ?? null, [documents, activeDocId]);
  // Counts the new notes made here; each one sends the keyboard to the editor.
  const [newNoteCount, setNewNoteCount] = useState(0);
  // The same handlers at every drawing, so that the note list draws again
  // only when the notes, the active note or the marks change.
  const { onNewDoc, onDeleteDoc, onLock } = session;
  const newNote = useCallback(() => {
    onNewDoc();
    setNewNoteCount((count) => count + 1);
  }, [onNewDoc]);
  const deleteNote = useCallback((id: string) => void onDeleteDoc(id), [onDeleteDoc]);
  const lock = useCallback(() => void onLock(), [onLock]);
  return (
    <div className="flex h-screen w-full overflow-hidden">
      <Sidebar
        documents={state.documents}
        activeDocId={state.activeDocId}
        unsavedDocIds={state.unsavedDocIds}
        onNewDoc={newNote}
        onDocSelect={session.onDocSelect}
        onDeleteDoc={deleteNote}
        onOpenSettings={session.onOpenSettings}
        onLock={lock}
      />
      <main className="flex-1 overflow-y-auto">
        {activeDoc ? (
          <EditorPane
            activeDoc={activeDoc}
            documents={state.documents}
            vaultPassword={state.vaultPassword}
            sessionHushletKey={state.sessionHushletKeys.get(activeDoc.id) ?? null}
            onSetSessionHushletKey={session.onSetSessionHushletKey}
            onUpdateDocHash={session.onUpdateDocHash}
            onContentChange={session.onContentChange}
            onSave={session.onSave}
            hasUnsavedChanges={state.unsavedDocIds.size > 0}
            isSaving={state.isSaving}
            isSaved={state.isSaved}
            saveError={state.saveError}
            readNotes={session.readNotes}
            focusRequest={newNoteCount}
          />
        ) : (
          <div className="flex h-full items-center justify-center text-slate-400">{t("editor.emptyState")}</div>
        )}
      </main>
    </div>
  );
}
