// Space content: the JSON text of the note list. Always written as a plain
// array; on reading, older or damaged forms give no notes rather than an error.
import type { VaultDocument } from "./vaultDocument";

export function write_space_content(documents: readonly VaultDocument[]): string {
  return JSON.stringify(documents);
}

export function read_space_content(text: unknown): VaultDocument[] {
  if (typeof text !== "string" || text.trim() === "") return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    console.warn("Failed to parse space JSON. Initializing empty space.", error);
    return [];
  }
  if (Array.isArray(value)) return value as VaultDocument[];
  if (value !== null && typeof value === "object") {
    const documents = (value as { documents?: unknown }).documents;
    return Array.isArray(documents) ? (documents as VaultDocument[]) : [];
  }
  return [];
}
