// Paths handed to the interface are taken only when they end in ".hvault",
// case-sensitively, as the native side tests them.
export const VAULT_EXTENSION = ".hvault";
export const DEFAULT_VAULT_NAME = "Tolvenar.hvault";
export const RELATIVE_VAULT_PATH = "tolvenar.hvault";

export function is_vault_path(path: unknown): path is string {
  return typeof path === "string" && path.endsWith(VAULT_EXTENSION);
}

/** The last vault path of a list, or null when it holds none. */
export function last_vault_path(paths: unknown): string | null {
  if (!Array.isArray(paths)) return null;
  for (let index = paths.length - 1; index >= 0; index -= 1) {
    if (is_vault_path(paths[index])) return paths[index];
  }
  return null;
}
