// The left column of an unlocked space: the brand, New Note, the list of
// notes with their unsaved marks and delete buttons, Settings and Lock. It
// draws again only when its own props change (not at every change of the
// session, a save's start, say); its handlers are kept the same by App.
import { Lock, Plus, Settings } from "lucide-react";
import { memo } from "react";
import { useTranslation } from "../i18n/useTranslation";
import type { VaultDocument } from "../session/vaultDocument";
import NoteList from "./NoteList";

export interface SidebarProps {
  documents: readonly VaultDocument[];
  activeDocId: string | null;
  unsavedDocIds: ReadonlySet<string>;
  onNewDoc: () => void;
  onDocSelect: (id: string) => void;
  onDeleteDoc: (id: string) => void;
  onOpenSettings: () => void;
  onLock: () => void;
}

const FOOTER_BUTTON =
  "flex w-full items-center gap-2 rounded-lg px-3 py-2 text-sm text-slate-600 transition " +
  "hover:bg-slate-200/60 hover:text-slate-900 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-blue-500/40";

function Sidebar(props: SidebarProps) {
  const { documents, activeDocId, unsavedDocIds } = props;
  const { t } = useTranslation();
  return (
    <aside className="flex h-full w-64 shrink-0 flex-col border-r border-slate-200 bg-[#F8F9FA]">
      <div className="px-4 pt-6 pb-4">
        <h1 className="mb-4 flex items-center gap-2 px-1 text-xl font-bold text-slate-900">
          <img src="/logo.png" alt="Logo" className="h-6 w-6" draggable={false} />
          {t("sidebar.brand")}
        </h1>
        <button
          type="button"
          onClick={props.onNewDoc}
          className="flex w-full items-center justify-center gap-2 rounded-lg bg-slate-800 px-3 py-2 text-sm text-white transition hover:bg-slate-700"
        >
          <Plus className="h-4 w-4" aria-hidden />
          {t("sidebar.new")}
        </button>
      </div>
      <NoteList
        documents={documents}
        activeDocId={activeDocId}
        unsavedDocIds={unsavedDocIds}
        onDocSelect={props.onDocSelect}
        onDeleteDoc={props.onDeleteDoc}
      />
      <div className="space-y-1 border-t border-slate-200 p-3">
        <button type="button" onClick={props.onOpenSettings} className={FOOTER_BUTTON}>
          <Settings className="h-4 w-4" aria-hidden />
          {t("sidebar.settings")}
        </button>
        <button type="button" onClick={props.onLock} className={FOOTER_BUTTON}>
          <Lock className="h-4 w-4" aria-hidden />
          {t("sidebar.lock")}
        </button>
      </div>
    </aside>
  );
}

export default memo(Sidebar);
