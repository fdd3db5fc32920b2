// A place in the note kept for content that arrives later. A pasted picture
// can take seconds to read, and the user goes on writing and selecting
// meanwhile; the picture must go where Ctrl+V was pressed (or where it was
// dropped, or what Insert Image was pressed over), never over what was
// selected since. So the place is held in the editor's state and mapped
// through every edit made after it:
//
// - a caret goes with the text before it: what is typed there afterwards
//   comes after the content;
// - a held range (the selection a paste replaces) is replaced only while it
//   still holds what it held; once edited, the content lands at its start and
//   the edit stays;
// - a place whose text was deleted maps to where the deletion was, so the
//   content lands next to it.
//
// Places belong to the document they were taken in: loading another note
// starts a fresh editor state, which holds none.
import { Extension } from "@tiptap/core";
import { type Fragment, Node, Slice } from "@tiptap/pm/model";
import { type EditorState, Plugin, PluginKey, Selection, type Transaction } from "@tiptap/pm/state";
import type { Mappable } from "@tiptap/pm/transform";

interface Place {
  from: number;
  to: number;
  /** What the range held when it was taken. */
  held: Fragment;
}

type Places = ReadonlyMap<number, Place>;

type Change =
  | { hold: number; from: number; to: number }
  | { release: number }
  | { carry: Places };

const key = new PluginKey<Places>("heldPlaces");
let lastId = 0;

function mapped(place: Place, mapping: Mappable): Place {
  if (place.from === place.to) {
    const at = mapping.map(place.from, -1);
    return { ...place, from: at, to: at };
  }
  const from = mapping.map(place.from, 1);
  return { ...place, from, to: Math.max(from, mapping.map(place.to, -1)) };
}

function applied(tr: Transaction, places: Places): Places {
  const change = tr.getMeta(key) as Change | undefined;
  if (!tr.docChanged && change === undefined) return places;
  const next = new Map<number, Place>();
  for (const [id, place] of places) next.set(id, tr.docChanged ? mapped(place, tr.mapping) : place);
  if (change === undefined) return next;
  if ("hold" in change) {
    const place = { from: change.from, to: change.to, held: tr.before.slice(change.from, change.to).content };
    next.set(change.hold, mapped(place, tr.mapping));
  } else if ("release" in change) {
    next.delete(change.release);
  } else {
    for (const [id, place] of change.carry) next.set(id, place);
  }
  return next;
}

export const HeldPlaces = Extension.create({
  name: "heldPlaces",
  addProseMirrorPlugins() {
    return [new Plugin<Places>({ key, state: { init: () => new Map(), apply: applied } })];
  },
});

/**
 * Holds from..to (by default the selection) of the transaction's document,
 * before any step is added to it, and answers the place's id.
 */
export function hold_place(tr: Transaction, from = tr.selection.from, to = tr.selection.to): number {
  lastId += 1;
  tr.setMeta(key, { hold: lastId, from, to } satisfies Change);
  return lastId;
}

/** Lets a place go (nothing if it is not held). */
export function release_place(tr: Transaction, id: number): Transaction {
  return tr.setMeta(key, { release: id } satisfies Change);
}

export const is_held = (state: EditorState, id: number) => key.getState(state)?.has(id) ?? false;

const same_attributes = (a: Record<string, unknown>, b: Record<string, unknown>) =>
  Object.keys(a).length === Object.keys(b).length && Object.keys(a).every((name) => a[name] === b[name]);

/** Whether two documents, each of its own editor's schema, hold the same nodes. */
function same_document(a: Node, b: Node): boolean {
  if (a.type.name !== b.type.name || a.text !== b.text || a.childCount !== b.childCount) return false;
  if (!same_attributes(a.attrs, b.attrs) || a.marks.length !== b.marks.length) return false;
  const marks = a.marks.every(
    (mark, index) => mark.type.name === b.marks[index].type.name && same_attributes(mark.attrs, b.marks[index].attrs),
  );
  return marks && a.children.every((child, index) => same_document(child, b.child(index)));
}

/**
 * Holds in `into` the places of `from`, when both show the same document (an
 * editor built again for the same note, with a schema of its own).
 */
export function carry_places(from: EditorState, into: Transaction): Transaction {
  const places = key.getState(from);
  if (!places || places.size === 0 || !same_document(from.doc, into.doc)) return into;
  const carried = new Map<number, Place>();
  for (const [id, place] of places) {
    const intact = from.doc.slice(place.from, place.to).content.eq(place.held);
    // An edited range lands at its start, as a caret there does.
    const to = intact ? place.to : place.from;
    carried.set(id, { from: place.from, to, held: into.doc.slice(place.from, to).content });
  }
  return into.setMeta(key, { carry: carried } satisfies Change);
}

const single_node = (slice: Slice) =>
  slice.openStart === 0 && slice.openEnd === 0 && slice.content.childCount === 1 ? slice.content.firstChild : null;

/**
 * The transaction that puts the content at a held place and lets the place
 * go; null when this state holds no such place. Empty content (pasted
 * pictures none of which could be read) leaves the place as it is. The
 * user's selection stays where it is, unless it is still the held place:
 * then, as after any paste, the caret follows the content.
 */
export function land_at_place(state: EditorState, id: number, content: Node | Slice): Transaction | null {
  const place = key.getState(state)?.get(id);
  if (!place) return null;
  const tr = release_place(state.tr, id);
  if (content instanceof Slice && content.size === 0) return tr;
  const intact = state.doc.slice(place.from, place.to).content.eq(place.held);
  const from = place.from;
  const to = intact ? place.to : place.from;
  const followed = state.selection.from === place.from && state.selection.to === place.to;

  const node = content instanceof Node ? content : single_node(content);
  if (node) tr.replaceRangeWith(from, to, node);
  else if (content instanceof Slice) tr.replaceRange(from, to, content);
  if (followed) tr.setSelection(Selection.near(tr.doc.resolve(tr.mapping.map(to)), -1)).scrollIntoView();
  return tr;
}
