// The floating menu over a selection: bold, italic, text colour, highlight,
// insert image and seal.
import type { Editor } from "@tiptap/core";
import type { EditorState } from "@tiptap/pm/state";
import { useEditorState } from "@tiptap/react";
import { BubbleMenu } from "@tiptap/react/menus";
import { Bold, Highlighter, Image as ImageIcon, Italic, Lock, Palette } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "../i18n/useTranslation";

export const SWATCHES = [
  "#000000",
  "#EF4444",
  "#F59E0B",
  "#10B981",
  "#3B82F6",
  "#6366F1",
  "#8B5CF6",
  "#EC4899",
  "#FFFFFF",
] as const;

export interface SelectionMenuProps {
  editor: Editor;
  onInsertImage: () => void;
  /** The selection's text, its blocks joined by one blank; never empty. */
  onSeal: (text: string, from: number, to: number, onlyText: boolean) => void;
}

/** The selection's text, blocks joined by one blank; images and sealed nodes add nothing. */
export function selected_text(state: EditorState): string {
  const { from, to } = state.selection;
  return state.doc.textBetween(from, to, " ");
}

/** Whether the selection holds nothing but text: no image, sealed passage or other leaf a seal would delete. */
export function selection_is_text_only(state: EditorState): boolean {
  const { from, to } = state.selection;
  let onlyText = true;
  state.doc.nodesBetween(from, to, (node) => {
    if (node.isLeaf && !node.isText && node.type.name !== "hardBreak") onlyText = false;
    return onlyText;
  });
  return onlyText;
}

function MenuButton(props: { title?: string; isActive?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={props.title}
      aria-pressed={props.isActive}
      // Keeps the selection and the editor's focus while the menu is used.
      onMouseDown={(event) => event.preventDefault()}
      onClick={props.onClick}
      className={
        "flex h-8 items-center gap-1 rounded-md px-2 text-sm text-slate-700 transition hover:bg-slate-100 " +
        (props.isActive ? "bg-slate-200" : "")
      }
    >
      {props.children}
    </button>
  );
}

const Separator = () => <span className="mx-1 h-5 w-px bg-slate-200" aria-hidden />;

export default function SelectionMenu({ editor, onInsertImage, onSeal }: SelectionMenuProps) {
  const { t } = useTranslation();
  const [isPaletteOpen, setIsPaletteOpen] = useState(false);
  const marks = useEditorState({
    editor,
    selector: ({ editor: current }) => ({
      bold: current.isActive("bold"),
      italic: current.isActive("italic"),
      highlight: current.isActive("highlight"),
    }),
  });

  const seal = () => {
    const { from, to } = editor.state.selection;
    const text = selected_text(editor.state);
    if (text !== "") onSeal(text, from, to, selection_is_text_only(editor.state));
  };

  return (
    <BubbleMenu
      editor={editor}
      data-testid="selection-menu"
      // Over the pane's toolbar (z-10), which the menu covers when the
      // selection is on the note's first lines; under the dialogs (z-50).
      className="z-30 rounded-lg border border-slate-200 bg-white p-1 shadow-lg transition-opacity duration-100"
    >
      <div className="flex items-center">
        <MenuButton title={t("menu.bold")} isActive={marks.bold} onClick={() => editor.chain().focus().toggleBold().run()}>
          <Bold className="h-4 w-4" aria-hidden />
        </MenuButton>
        <MenuButton
          title={t("menu.italic")}
          isActive={marks.italic}
          onClick={() => editor.chain().focus().toggleItalic().run()}
        >
          <Italic className="h-4 w-4" aria-hidden />
        </MenuButton>
        <Separator />
        <MenuButton title="Text Color" onClick={() => setIsPaletteOpen((open) => !open)}>
          <Palette className="h-4 w-4" aria-hidden />
        </MenuButton>
        <MenuButton
          title="Highlight"
          isActive={marks.highlight}
          onClick={() => editor.chain().focus().toggleHighlight().run()}
        >
          <Highlighter className="h-4 w-4" aria-hidden />
        </MenuButton>
        <MenuButton title="Insert Image" onClick={onInsertImage}>
          <ImageIcon className="h-4 w-4" aria-hidden />
        </MenuButton>
        <Separator />
        <MenuButton onClick={seal}>
          <Lock className="h-4 w-4" aria-hidden />
          {t("menu.hushlet")}
        </MenuButton>
      </div>
      {isPaletteOpen && (
        <div className="flex gap-1 px-1 pt-1 pb-0.5" data-testid="color-palette">
          {SWATCHES.map((color) => (
            <button
              key={color}
              type="button"
              aria-label={color}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => {
                editor.chain().focus().setColor(color).run();
                setIsPaletteOpen(false);
              }}
              style={{ backgroundColor: color }}
              className="h-6 w-6 rounded-full border border-slate-300 transition-transform hover:scale-110"
            />
          ))}
        </div>
      )}
    </BubbleMenu>
  );
}
