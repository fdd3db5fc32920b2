// Stands in for the page-side bridge in behaviour tests: commands answer from
// a table the test fills, events are delivered by emit().
import type { EventMessage } from "../bridge";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

const handlers = new Map<string, CommandHandler>();
const listeners = new Map<string, Set<(message: EventMessage<unknown>) => void>>();
const failingListens = new Map<string, unknown>();
export const calls: { cmd: string; args: Record<string, unknown> }[] = [];
let nextEventId = 1;

export const FILE_DROP_EVENT = "window-file-drop";

export function on(cmd: string, handler: CommandHandler): void {
  handlers.set(cmd, handler);
}

export function callsOf(cmd: string): Record<string, unknown>[] {
  return calls.filter((call) => call.cmd === cmd).map((call) => call.args);
}

/** The messages sent through log_to_backend, in order. */
export function backendLog(): string[] {
  return callsOf("log_to_backend").map((args) => String(args.message));
}

export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  calls.push({ cmd, args });
  const handler = handlers.get(cmd);
  if (!handler) throw `Command ${cmd} not found`;
  return (await handler(args)) as T;
}

/** The save with its content beside the message: recorded as one call with `content` among its arguments. */
export function invoke_save<T>(args: Record<string, unknown>, content: string): Promise<T> {
  return invoke<T>("save_vault", { ...args, content });
}

export async function listen<T>(
  event: string,
  onEvent: (message: EventMessage<T>) => void,
): Promise<() => Promise<void>> {
  calls.push({ cmd: "plugin:event|listen", args: { event } });
  if (failingListens.has(event)) throw failingListens.get(event);
  const set = listeners.get(event) ?? new Set();
  listeners.set(event, set);
  const callback = onEvent as (message: EventMessage<unknown>) => void;
  set.add(callback);
  return async () => {
    calls.push({ cmd: "plugin:event|unlisten", args: { event } });
    set.delete(callback);
  };
}

/** Makes every later subscription to the event fail with the given failure. */
export function failListen(event: string, failure: unknown): void {
  failingListens.set(event, failure);
}

export function listenerCount(event: string): number {
  return listeners.get(event)?.size ?? 0;
}

export function emit(event: string, payload: unknown): void {
  for (const callback of [...(listeners.get(event) ?? [])]) callback({ event, id: nextEventId++, payload });
}

/** A promise the test settles by hand, to hold a command mid-flight. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function resetBridge(): void {
  handlers.clear();
  listeners.clear();
  failingListens.clear();
  calls.length = 0;
  on("log_to_backend", () => null);
  on("plugin:window|set_title", () => null);
  on("frontend_is_ready", () => []);
  on("plugin:path|resolve_directory", () => "/home/user/Documents");
  on("plugin:path|join", (args) => (args.paths as string[]).join("/"));
  on("check_vault_exists", () => true);
}
