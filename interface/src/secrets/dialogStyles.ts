// Looks and input settings shared by the seal and reveal dialogs.

/** Typed keys and secrets: no spell checking, correction, capitals or autofill. */
export const secretInputProps = {
  spellCheck: false,
  autoCorrect: "off",
  autoCapitalize: "off",
  autoComplete: "off",
} as const;

export const keyFieldClass =
  "w-full rounded-xl border border-slate-200 bg-slate-50 px-4 py-3 text-sm tracking-widest text-slate-900 " +
  "placeholder:tracking-normal placeholder:text-slate-400 outline-none transition focus:border-blue-500 " +
  "focus:bg-white focus:ring-4 focus:ring-blue-500/15 disabled:cursor-not-allowed disabled:opacity-50";

export const overlayButtonClass =
  "rounded-lg px-4 py-2 text-sm font-medium text-slate-600 transition hover:bg-slate-100 hover:text-slate-900 " +
  "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-blue-500/40";

export const primaryButtonClass =
  "rounded-lg bg-slate-900 px-4 py-2 text-sm font-semibold text-white shadow-sm transition hover:bg-slate-700 " +
  "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-blue-500/40 " +
  "disabled:cursor-not-allowed disabled:opacity-50";
