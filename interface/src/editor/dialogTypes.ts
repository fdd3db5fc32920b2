// What the editor hands the seal, reveal and export dialogs it hosts.
import type { VaultDocument } from "../session/vaultDocument";

/** Opens the seal dialog with the selected text; `serial` grows with every opening. */
export interface SealRequest {
  text: string;
  serial: number;
  /** False when the selection also holds images or sealed passages, which a seal would delete. */
  onlyText: boolean;
}

/** The sealed node a click asked to reveal (a copy of its attributes). */
export interface HushletTarget {
  coverText: string;
  encryptedSecret: string;
}

/** The attributes of a new sealed node. */
export interface HushletAttributes {
  coverText: string;
  encryptedSecret: string;
}

/** What the seal and reveal dialogs know of the active note and its key. */
export interface NoteKeyProps {
  activeDoc: VaultDocument | null;
  sessionHushletKey: string | null;
  onSetSessionHushletKey: (key: string | null) => void;
  onUpdateDocHash: (id: string, hash: string) => void;
}
