// The preferences kept between runs in the page's local storage. The storage
// may refuse (a full quota, a profile without it): a read then answers the
// default, and a write that fails is only logged.

const VAULT_PATH_STORAGE_KEY = "tolvenar-vault-path";

/** The vault file last chosen in the settings, or "" when none is stored. */
export function stored_vault_path(): string {
  try {
    return localStorage.getItem(VAULT_PATH_STORAGE_KEY) ?? "";
  } catch {
    return "";
  }
}

export function store_vault_path(path: string): void {
  try {
    localStorage.setItem(VAULT_PATH_STORAGE_KEY, path);
  } catch (failure) {
    console.error("Failed to store the space path", failure);
  }
}
