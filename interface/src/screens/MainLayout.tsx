// The unlocked space: a left column with the space's controls and the active
// note on the right.
import { Lock } from "lucide-react";
import { useTranslation } from "../i18n/useTranslation";
import type { VaultDocument } from "../session/vaultDocument";

export interface MainLayoutProps {
  activeDoc: VaultDocument | null;
  onLock: () => void;
}

export default function MainLayout({ activeDoc, onLock }: MainLayoutProps) {
  const { t } = useTranslation();
  return (
    <div className="flex h-screen w-full overflow-hidden">
      <aside className="flex h-full w-64 shrink-0 flex-col border-r border-slate-200 bg-[#F8F9FA]">
        <div className="flex items-center gap-2 px-5 pt-6 pb-4">
          <img src="/logo.png" alt="Logo" className="h-6 w-6" draggable={false} />
          <span className="text-xl font-bold text-slate-900">{t("sidebar.brand")}</span>
        </div>
        <div className="flex-1" />
        <div className="border-t border-slate-200 p-3">
          <button
            type="button"
            onClick={onLock}
            className={
              "flex w-full items-center gap-2 rounded-lg px-3 py-2 text-sm text-slate-600 transition " +
              "hover:bg-slate-200/60 hover:text-slate-900 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-blue-500/40"
            }
          >
            <Lock className="h-4 w-4" aria-hidden />
            {t("sidebar.lock")}
          </button>
        </div>
      </aside>
      <main className="flex-1 overflow-y-auto">
        {activeDoc ? (
          <div className="px-8 py-12 sm:px-16 sm:py-24">
            <h2 data-testid="active-note-title" className="text-2xl font-bold text-slate-900">
              {activeDoc.title}
            </h2>
            <p className="mt-4 text-slate-400">{t("editor.placeholder")}</p>
          </div>
        ) : (
          <div className="flex h-full items-center justify-center text-slate-400">{t("editor.emptyState")}</div>
        )}
      </main>
    </div>
  );
}
