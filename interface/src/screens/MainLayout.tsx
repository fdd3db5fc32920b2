// The unlocked space: the note list on the left and the active note's editor
// filling the rest.
import { useState } from "react";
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
  const activeDoc = state.documents.find((doc) => doc.id === state.activeDocId) ?? null;
  // Counts the new notes made here; each one sends the keyboard to the editor.
  const [newNoteCount, setNewNoteCount] = useState(0);
  return (
    <div className="flex h-screen w-full overflow-hidden">
      <Sidebar
        documents={state.documents}
        activeDocId={state.activeDocId}
        unsavedDocIds={state.unsavedDocIds}
        onNewDoc={() => {
          session.onNewDoc();
          setNewNoteCount((count) => count + 1);
        }}
        onDocSelect={session.onDocSelect}
        onDeleteDoc={(id) => void session.onDeleteDoc(id)}
        onOpenSettings={session.onOpenSettings}
        onLock={() => void session.onLock()}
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
