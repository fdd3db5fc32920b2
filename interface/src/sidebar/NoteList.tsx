// The scrolling list of notes. Only the rows in view, and a margin around
// them, are in the page: a space of tens of thousands of notes would
// otherwise cost a row of elements each to build, style and lay out at every
// unlock and to walk at every change. Rows lie in the normal flow between
// blank spacers that stand for the rows left out, so no row is positioned.
//
// Keyboard: Tab moves through the rows' buttons as through any list (the
// margin holds the next row, and focusing it scrolls it in); the arrow keys,
// Home and End move between notes; Enter opens one. The row holding the
// keyboard stays in the page while it is scrolled away. Each row tells its
// place and the list's size, for screen readers.
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { useCallback, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import type { VaultDocument } from "../session/vaultDocument";
import NoteRow, { ROW_HEIGHT_REM } from "./NoteRow";

// Rows drawn beyond each edge of the view.
const MARGIN_ROWS = 10;

export interface NoteListProps {
  documents: readonly VaultDocument[];
  activeDocId: string | null;
  unsavedDocIds: ReadonlySet<string>;
  onDocSelect: (id: string) => void;
  onDeleteDoc: (id: string) => void;
}

function row_height_px(): number {
  const rootSize = parseFloat(getComputedStyle(document.documentElement).fontSize);
  return (Number.isFinite(rootSize) && rootSize > 0 ? rootSize : 16) * ROW_HEIGHT_REM;
}

/** The index a key moves the keyboard to, from the row at `index`; null for other keys. */
export function target_index(key: string, index: number, count: number): number | null {
  switch (key) {
    case "ArrowDown":
      return Math.min(index + 1, count - 1);
    case "ArrowUp":
      return Math.max(index - 1, 0);
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

const open_button = (list: HTMLElement | null, id: string) =>
  list?.querySelector<HTMLButtonElement>(`li[data-note-id="${CSS.escape(id)}"] > button:first-child`) ?? null;

export default function NoteList({ documents, activeDocId, unsavedDocIds, onDocSelect, onDeleteDoc }: NoteListProps) {
  const scrollBox = useRef<HTMLElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const [rowHeight] = useState(row_height_px);
  // The note whose row holds the keyboard, or is about to: its row stays drawn.
  const [heldId, setHeldId] = useState<string | null>(null);
  const pendingFocus = useRef<string | null>(null);

  const count = documents.length;
  const heldIndex = heldId === null ? -1 : documents.findIndex((doc) => doc.id === heldId);
  const rangeExtractor = useCallback(
    (range: Range) => {
      const indexes = defaultRangeExtractor(range);
      if (heldIndex < 0 || heldIndex >= range.count || indexes.includes(heldIndex)) return indexes;
      return [...indexes, heldIndex].sort((a, b) => a - b);
    },
    [heldIndex],
  );
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollBox.current,
    estimateSize: () => rowHeight,
    overscan: MARGIN_ROWS,
    rangeExtractor,
  });

  // The active note is scrolled into view whenever another note becomes active.
  const activeIndex = activeDocId === null ? -1 : documents.findIndex((doc) => doc.id === activeDocId);
  const shownActive = useRef<string | null>(null);
  useLayoutEffect(() => {
    if (activeIndex < 0 || shownActive.current === activeDocId) return;
    shownActive.current = activeDocId;
    virtualizer.scrollToIndex(activeIndex, { align: "auto" });
  }, [virtualizer, activeDocId, activeIndex]);

  // A row the keys moved to is focused once it is drawn; focusing scrolls it in.
  useLayoutEffect(() => {
    const id = pendingFocus.current;
    if (id === null) return;
    const button = open_button(list.current, id);
    if (!button) return;
    pendingFocus.current = null;
    button.focus();
  });

  const onKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const row = (event.target as HTMLElement).closest<HTMLElement>("li[data-index]");
    if (!row) return;
    const target = target_index(event.key, Number(row.dataset.index), count);
    if (target === null) return;
    event.preventDefault();
    const id = documents[target].id;
    const button = open_button(list.current, id);
    if (button) {
      button.focus();
      return;
    }
    pendingFocus.current = id;
    setHeldId(id);
  };

  // The drawn rows, with a blank spacer wherever rows are left out.
  const rows: ReactNode[] = [];
  let drawnTo = 0;
  let spacers = 0;
  const spacer = (height: number) => {
    if (height <= 0) return;
    spacers += 1;
    rows.push(<li key={`spacer-${spacers}`} aria-hidden role="presentation" style={{ height }} />);
  };
  for (const item of virtualizer.getVirtualItems()) {
    const doc = documents[item.index];
    if (!doc) continue;
    spacer(item.start - drawnTo);
    rows.push(
      <NoteRow
        key={doc.id}
        id={doc.id}
        title={doc.title}
        index={item.index}
        count={count}
        isActive={doc.id === activeDocId}
        isUnsaved={unsavedDocIds.has(doc.id)}
        onSelect={onDocSelect}
        onDelete={onDeleteDoc}
      />,
    );
    drawnTo = item.end;
  }
  spacer(virtualizer.getTotalSize() - drawnTo);

  return (
    <nav ref={scrollBox} className="flex-1 overflow-y-auto px-2" aria-label="Notes">
      <ul
        ref={list}
        role="list"
        onKeyDown={onKeyDown}
        onFocus={(event) => setHeldId((event.target as HTMLElement).closest("li")?.dataset.noteId ?? null)}
        onBlur={(event) => {
          if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setHeldId(null);
        }}
      >
        {rows}
      </ul>
    </nav>
  );
}
