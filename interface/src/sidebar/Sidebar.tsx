// The left column of an unlocked space: the brand, New Note, the list of
// notes with their unsaved marks and delete buttons, Settings and Lock.
import { FileText, Lock, Plus, Settings, Trash2 } from "lucide-react";
import { useTranslation } from "../i18n/useTranslation";
import type { VaultDocument } from "../session/vaultDocument";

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

export default function Sidebar(props: SidebarProps) {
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
      <nav className="flex-1 overflow-y-auto px-2" aria-label="Notes">
        {documents.map((doc) => {
          const isActive = doc.id === activeDocId;
          return (
            <div key={doc.id} className="group relative" data-note-id={doc.id}>
              <button
                type="button"
                onClick={() => props.onDocSelect(doc.id)}
                aria-current={isActive ? "true" : undefined}
                className={
                  "flex w-full items-center gap-2 rounded-lg py-2 pr-9 pl-3 text-left text-sm transition " +
                  (isActive ? "bg-slate-200 font-medium text-slate-900" : "text-slate-500 hover:bg-slate-100")
                }
              >
                <FileText className="h-4 w-4 shrink-0" aria-hidden />
                <span className="min-w-0 flex-1 truncate">{doc.title === "" ? "Untitled" : doc.title}</span>
                {unsavedDocIds.has(doc.id) && (
                  <span className="h-2 w-2 shrink-0 rounded-full bg-blue-500" data-testid="unsaved-dot" aria-hidden />
                )}
              </button>
              <button
                type="button"
                title="Delete"
                onClick={(event) => {
                  event.preventDefault();
                  event.stopPropagation();
                  props.onDeleteDoc(doc.id);
                }}
                className="absolute top-1/2 right-1 -translate-y-1/2 rounded-md p-1.5 text-slate-400 opacity-0 transition group-hover:opacity-100 hover:text-red-500"
              >
                <Trash2 className="h-3.5 w-3.5" aria-hidden />
              </button>
            </div>
          );
        })}
      </nav>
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
