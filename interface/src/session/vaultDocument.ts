// One note of a space. Records loaded from a file keep every field they
// carry, in its place; only the fields below are read by the interface.
import { translator } from "../i18n/translator";

export interface VaultDocument {
  id: string;
  title: string;
  content: string;
  hushletKeyHash?: string;
  [field: string]: unknown;
}

/** The title of a note that has none of its own, in the interface language in force. */
export const untitled = () => translator().translate("sidebar.untitled");

/** A new, empty note titled with the given text; fields in their file order. */
export function new_document(untitledTitle: string, now: number = Date.now()): VaultDocument {
  return { id: String(now), title: untitledTitle, content: "" };
}

/**
 * An id for a new note: the time in milliseconds, moved on to the next free
 * number when a note of the space already has it (two notes made within one
 * millisecond would otherwise share an id, and a select or delete hit both).
 */
export function unused_id(documents: readonly VaultDocument[], now: number = Date.now()): number {
  const taken = new Set(documents.map((doc) => doc.id));
  let id = now;
  while (taken.has(String(id))) id += 1;
  return id;
}

/** A copy with the given fields replaced; other fields keep their places. */
export function update_document(document: VaultDocument, changes: Partial<VaultDocument>): VaultDocument {
  return { ...document, ...changes };
}

const TITLE_LENGTH = 15;

/**
 * The title of a note whose first block gave none: its text without tags,
 * cut to fifteen characters, or the untitled text when nothing is left.
 */
export function fallback_title(html: string, untitledTitle: string): string {
  const text = html.replace(/<[^>]+>/g, "").trim();
  if (text === "") return untitledTitle;
  return text.length > TITLE_LENGTH ? `${text.slice(0, TITLE_LENGTH)}...` : text;
}
