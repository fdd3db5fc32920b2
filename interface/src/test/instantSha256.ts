// sha256Hex for behaviour tests: the web view's digest answers on a later
// task, out of reach of act(); the same hash from Node answers at once.
import { createHash } from "node:crypto";

/** The hash as a note's hushletKeyHash holds it. */
export const hexOf = (text: string): string => createHash("sha256").update(text, "utf8").digest("hex");

export const sha256Hex = async (text: string): Promise<string> => hexOf(text);
