// The launch path is decided once per page load, from one drain of the native
// queue; a later mount of App reuses the decision.
import { frontend_is_ready } from "../session/commands";
import { last_vault_path } from "./vaultPaths";

/** undefined: not decided yet; null: the launch brought no vault path. */
let coldStartPath: string | null | undefined;
let pendingReadyCall: Promise<unknown> | null = null;

export function cached_cold_start_path(): string | null | undefined {
  return coldStartPath;
}

/** Drains the native queue (once per page load) and decides the launch path. */
export async function decide_cold_start_path(): Promise<string | null> {
  if (pendingReadyCall === null) pendingReadyCall = frontend_is_ready();
  const answer = await pendingReadyCall;
  coldStartPath = last_vault_path(answer);
  return coldStartPath;
}

/** For tests: a new page load. */
export function reset_cold_start(): void {
  coldStartPath = undefined;
  pendingReadyCall = null;
}
