export default function StartupSplash() {
  return (
    <div className="fixed inset-0 flex flex-col items-center justify-center gap-4 bg-white">
      <img src="/logo.png" alt="Tolvenar Logo" className="h-10 w-10 animate-pulse opacity-50" draggable={false} />
      <p className="animate-pulse text-xs font-bold uppercase tracking-[0.3em] text-slate-400">
        Scanning Space Matrix...
      </p>
    </div>
  );
}
