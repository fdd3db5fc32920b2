// Typed calls of the native commands and platform services the interface uses.
import { invoke, invoke_save } from "../bridge";

export const load_vault = (filename: string, password: string) =>
  invoke<unknown>("load_vault", { filename, password });

/**
 * A read that found no file. The number must be the whole of it: "(os error
 * 21)" (a directory) or "(os error 24)" (no free descriptor) would otherwise
 * offer to create a space over the real one.
 */
export const is_missing_file = (text: string) => text.endsWith("(os error 2)");

/** A read that failed on the file or the machine's memory, whatever the password. */
export const is_file_or_memory_failure = (text: string) =>
  text.startsWith("Failed to read vault: ") || text === "Out of memory";

/**
 * `overwrite` writes over a file that another program changed since this
 * process read or wrote it; without it such a save fails with a text that
 * begins with FILE_CHANGED_MARK. `create` writes only where no file is yet:
 * one that is there fails the save with a text that begins with
 * SPACE_EXISTS_MARK, as does the first save of a space whose file was
 * missing when it was opened.
 */
export const save_vault = (
  filename: string,
  password: string,
  content: string,
  options: { overwrite?: true; create?: true } = {},
) => invoke_save<unknown>({ filename, password, ...options }, content);

export const FILE_CHANGED_MARK = "ERROR_FILE_CHANGED";
export const SPACE_EXISTS_MARK = "ERROR_SPACE_EXISTS";
/** A refusal of a space or a sealed secret written by a later version of the format. */
export const is_newer_version = (failure: unknown) =>
  typeof failure === "string" && failure.includes("ERROR_NEWER_VERSION");
/** The export's answer when the chosen file is a vault file this process has opened or saved. */
export const EXPORT_ONTO_SPACE_MARK = "ERROR_EXPORT_ONTO_SPACE";

/**
 * A create, or the first save of a space missing at its unlock, found a
 * file at the path and wrote nothing.
 */
export const is_space_exists = (failure: unknown) =>
  typeof failure === "string" && failure.startsWith(SPACE_EXISTS_MARK);

const check_vault_exists = (path: string) => invoke<boolean>("check_vault_exists", { path });

/**
 * Whether a vault file is at the path. A failed look answers false: the
 * create screen, whose save refuses to replace a file that is there.
 */
export async function vault_file_exists(path: string): Promise<boolean> {
  try {
    return (await check_vault_exists(path)) === true;
  } catch (failure) {
    console.error("Failed to look for the space file", failure);
    return false;
  }
}

export const frontend_is_ready = () => invoke<unknown>("frontend_is_ready");

/** Seals one secret under a note's key; answers the sealed-secret text. */
export async function encrypt_secret(plaintext: string, key: string): Promise<string> {
  const sealed = await invoke<unknown>("encrypt_secret", { plaintext, key });
  if (typeof sealed !== "string") throw "encrypt_secret answered no text";
  return sealed;
}

/** Opens a sealed-secret text; a failure rejects with the native error text. */
export async function decrypt_secret(ciphertext: string, key: string): Promise<string> {
  const plaintext = await invoke<unknown>("decrypt_secret", { ciphertext, key });
  if (typeof plaintext !== "string") throw "decrypt_secret answered no text";
  return plaintext;
}

/** One diagnostic line on the native side's standard output; never awaited. */
export function log_to_backend(message: string): void {
  invoke("log_to_backend", { message }).catch(() => undefined);
}

const DOCUMENTS_DIRECTORY = 6;

export async function documents_directory(): Promise<string> {
  const directory = await invoke<unknown>("plugin:path|resolve_directory", { directory: DOCUMENTS_DIRECTORY });
  if (typeof directory !== "string" || directory === "") throw "no Documents directory";
  return directory;
}

export async function join_path(directory: string, name: string): Promise<string> {
  const path = await invoke<unknown>("plugin:path|join", { paths: [directory, name] });
  if (typeof path !== "string" || path === "") throw "path join failed";
  return path;
}

export const set_window_title = (value: string) => invoke<unknown>("plugin:window|set_title", { label: "main", value });

export type DialogKind = "warning" | "info" | "error";

export async function ask_dialog(options: {
  message: string;
  title: string;
  kind: DialogKind;
  yesButtonLabel: string;
  noButtonLabel: string;
  /** Return takes the no button instead of the yes button. */
  noButtonIsDefault?: boolean;
}): Promise<boolean> {
  return (await invoke<unknown>("plugin:dialog|ask", options)) === true;
}

export async function confirm_dialog(options: {
  message: string;
  title: string;
  kind: DialogKind;
  okButtonLabel?: string;
  cancelButtonLabel?: string;
}): Promise<boolean> {
  return (await invoke<unknown>("plugin:dialog|confirm", options)) === true;
}

export const export_shared_file = (filePath: string, tempPassword: string, content: string) =>
  invoke<unknown>("export_shared_file", { filePath, tempPassword, content });

export interface DialogFilter {
  name: string;
  extensions: string[];
}

/** The native save dialog: the chosen path, or null when the user cancels. */
export async function save_dialog(options: { filters: DialogFilter[] }): Promise<string | null> {
  const path = await invoke<unknown>("plugin:dialog|save", { options });
  return typeof path === "string" && path !== "" ? path : null;
}

/** A native message with the service's own OK button; resolves once it is closed. */
export async function message_dialog(options: { message: string; title: string; kind: DialogKind }): Promise<void> {
  await invoke<unknown>("plugin:dialog|message", options);
}

const VAULT_FILE_FILTER: DialogFilter = { name: "HushletVault", extensions: ["hvault"] };

/** The native open-file dialog for one vault file; null when the user cancels. */
export async function open_vault_file_dialog(): Promise<string | null> {
  const path = await invoke<unknown>("plugin:dialog|open", {
    options: { filters: [VAULT_FILE_FILTER] },
  });
  return typeof path === "string" && path !== "" ? path : null;
}

export const app_version = () => invoke<unknown>("plugin:app|version");

/** An event to the native side and every page listening. */
export const emit_event = (event: string, payload: unknown) => invoke<unknown>("plugin:event|emit", { event, payload });

/**
 * The native question with Save (the default), Don't Save and Cancel (also
 * Escape): "Yes", "No" or "Cancel". Closing and locking ask it.
 */
export async function close_question(options: {
  message: string;
  title: string;
  save: string;
  dontSave: string;
  cancel: string;
}): Promise<string> {
  const answer = await invoke<unknown>("plugin:dialog|message", {
    message: options.message,
    title: options.title,
    kind: "warning",
    buttons: { yes: options.save, no: options.dontSave, cancel: options.cancel },
  });
  return typeof answer === "string" ? answer : "Cancel";
}
