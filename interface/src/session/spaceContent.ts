// Space content: the JSON text of the note list. Always written as a plain
// array; on reading, older or damaged forms give no notes rather than an error.
import { unused_id, update_document, type VaultDocument } from "./vaultDocument";

/**
 * An element of the stored list that is not a note record (null, a number, a
 * record without text fields...). It is never shown or edited, only kept at
 * its place so that a save writes it back as it was.
 */
export interface KeptElement {
  readonly index: number;
  readonly value: unknown;
}

export interface SpaceContent {
  documents: VaultDocument[];
  kept: KeptElement[];
}

/** A record the note list and the editor can show: id, title and content are texts. */
export function is_note_record(value: unknown): value is VaultDocument {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  const { id, title, content } = value as Record<string, unknown>;
  return typeof id === "string" && typeof title === "string" && typeof content === "string";
}

// A save writes every note, and most are unchanged since the last one. A note
// is replaced by a new record when it changes, never altered in place, so the
// JSON text of each record is kept beside it and made only once.
const recordTexts = new WeakMap<VaultDocument, string>();

function record_text(document: VaultDocument): string {
  let text = recordTexts.get(document);
  if (text === undefined) {
    text = JSON.stringify(document);
    recordTexts.set(document, text);
  }
  return text;
}

/** The notes, with the elements that are not notes kept in their places. */
export function write_space_content(documents: readonly VaultDocument[], kept: readonly KeptElement[] = []): string {
  const elements = documents.map(record_text);
  for (const { index, value } of [...kept].sort((a, b) => a.index - b.index)) {
    // As in a list written whole: a value without JSON form is written as null.
    elements.splice(Math.min(index, elements.length), 0, JSON.stringify(value) ?? "null");
  }
  // The brackets go in with the first and the last record, so that the one
  // join makes the whole text: brackets put around the joined text would
  // have it copied once more before it is sent.
  if (elements.length === 0) return "[]";
  elements[0] = `[${elements[0]}`;
  elements[elements.length - 1] = `${elements[elements.length - 1]}]`;
  return elements.join(",");
}

export function read_space(text: unknown): SpaceContent {
  const documents: VaultDocument[] = [];
  const kept: KeptElement[] = [];
  read_elements(text).forEach((value, index) => {
    if (is_note_record(value)) documents.push(value);
    else kept.push({ index, value });
  });
  return { documents: with_unique_ids(documents), kept };
}

/**
 * The id is how the list, the editor and every edit find a note, so two
 * records sharing one would show and overwrite each other. The first keeps
 * the id; each later one gets a new id as a new note would, so both stay whole.
 */
function with_unique_ids(documents: VaultDocument[]): VaultDocument[] {
  const seen = new Set<string>();
  const taken: VaultDocument[] = [...documents];
  return documents.map((document) => {
    if (!seen.has(document.id)) {
      seen.add(document.id);
      return document;
    }
    const renamed = update_document(document, { id: String(unused_id(taken)) });
    taken.push(renamed);
    seen.add(renamed.id);
    return renamed;
  });
}

/** The notes of a space content text. */
export function read_space_content(text: unknown): VaultDocument[] {
  return read_space(text).documents;
}

function read_elements(text: unknown): unknown[] {
  if (typeof text !== "string" || text.trim() === "") return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    console.warn("Failed to parse space JSON. Initializing empty space.", error);
    return [];
  }
  if (Array.isArray(value)) return value;
  if (value !== null && typeof value === "object") {
    const documents = (value as { documents?: unknown }).documents;
    return Array.isArray(documents) ? documents : [];
  }
  return [];
}
