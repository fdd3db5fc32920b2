// The full-window overlay and the centred white panel that every dialog of
// the window is drawn in; each dialog brings its own tint, width and spacing.
import type { ReactNode } from "react";

export interface DialogProps {
  /** The overlay's layer, tint and blur. */
  overlayClassName: string;
  /** The panel's width and spacing. */
  panelClassName: string;
  labelledBy?: string;
  label?: string;
  children: ReactNode;
}

export default function Dialog({ overlayClassName, panelClassName, labelledBy, label, children }: DialogProps) {
  return (
    <div className={`fixed inset-0 flex items-center justify-center ${overlayClassName}`}>
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={label}
        className={`flex flex-col rounded-2xl bg-white p-6 shadow-2xl ${panelClassName}`}
      >
        {children}
      </div>
    </div>
  );
}
