// Cmd+S or Ctrl+S anywhere in the window saves the space, whatever has focus.
import { useEffect, useRef } from "react";

export function useSaveShortcut(onSave: () => unknown): void {
  const latest = useRef(onSave);
  useEffect(() => {
    latest.current = onSave;
  }, [onSave]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.key?.toLowerCase() !== "s") return;
      event.preventDefault();
      event.stopPropagation();
      void latest.current();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, []);
}
