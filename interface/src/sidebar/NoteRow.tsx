// One row of the note list: the button that opens the note, and over its right
// end the delete button. The row is drawn in a single layer: the two buttons
// share one grid cell instead of the delete button being positioned, moved or
// faded over the row, so a long list scrolls without a layer per row. It draws
// again only when its own title, mark, place or activity changes.
import { FileText, Trash2 } from "lucide-react";
import { memo } from "react";

/** The rows' height in rem, as the `h-9` class below sets it. */
export const ROW_HEIGHT_REM = 2.25;

export interface NoteRowProps {
  id: string;
  title: string;
  index: number;
  count: number;
  isActive: boolean;
  isUnsaved: boolean;
  onSelect: (id: string) => void;
  onDelete: (id: string) => void;
}

function NoteRow({ id, title, index, count, isActive, isUnsaved, onSelect, onDelete }: NoteRowProps) {
  return (
    <li
      data-note-id={id}
      data-index={index}
      aria-setsize={count}
      aria-posinset={index + 1}
      className="group grid h-9 grid-cols-[minmax(0,1fr)_auto] items-center"
    >
      <button
        type="button"
        onClick={() => onSelect(id)}
        aria-current={isActive ? "true" : undefined}
        className={
          "col-span-2 col-start-1 row-start-1 flex h-full w-full items-center gap-2 rounded-lg pr-9 pl-3 text-left text-sm transition-colors " +
          (isActive ? "bg-slate-200 font-medium text-slate-900" : "text-slate-500 hover:bg-slate-100")
        }
      >
        <FileText className="h-4 w-4 shrink-0" aria-hidden />
        <span className="min-w-0 flex-1 truncate">{title === "" ? "Untitled" : title}</span>
        {isUnsaved && <span className="h-2 w-2 shrink-0 rounded-full bg-blue-500" data-testid="unsaved-dot" aria-hidden />}
      </button>
      {/* Unseen (no colour) until the pointer is over the row or the keyboard is on it. */}
      <button
        type="button"
        title="Delete"
        data-delete
        onClick={(event) => {
          event.preventDefault();
          event.stopPropagation();
          onDelete(id);
        }}
        className={
          "col-start-2 row-start-1 mr-1 rounded-md p-1.5 text-transparent transition-colors " +
          "group-hover:text-slate-400 focus-visible:text-slate-400 hover:text-red-500!"
        }
      >
        <Trash2 className="h-3.5 w-3.5" aria-hidden />
      </button>
    </li>
  );
}

export default memo(NoteRow);
