// The preferences kept between runs in the page's local storage. The storage
// may refuse (a full quota, a profile without it): a read then answers the
// default, and a write that fails is only logged.

const VAULT_PATH_STORAGE_KEY = "tolvenar-vault-path";
const AUTO_LOCK_STORAGE_KEY = "tolvenar-autolock-time";
const DEFAULT_AUTO_LOCK_MINUTES = 5;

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

/** The idle minutes before the space locks itself; 0 is never. */
export function stored_auto_lock_minutes(): number {
  try {
    const value = localStorage.getItem(AUTO_LOCK_STORAGE_KEY);
    return value ? Number(value) : DEFAULT_AUTO_LOCK_MINUTES;
  } catch {
    return DEFAULT_AUTO_LOCK_MINUTES;
  }
}

export function store_auto_lock_minutes(minutes: number): void {
  try {
    localStorage.setItem(AUTO_LOCK_STORAGE_KEY, String(minutes));
  } catch (failure) {
    console.error("Failed to store the auto-lock time", failure);
  }
}
