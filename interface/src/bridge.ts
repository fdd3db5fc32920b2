// The page's only way to the native side: named commands with one JSON object
// of arguments, and events broadcast by the native side.
//
// Wire form (must match the native bridge):
//   page -> native: window.webkit.messageHandlers.ipc.postMessage(JSON text of {cmd, args}),
//                   or for a save, postMessage([JSON text of {cmd, args}, content]): the
//                   space's content beside the message, which the native side puts into
//                   the arguments as `content`, so the page neither escapes nor copies it;
//                   resolves with {text: value} when the answer is a text (the space's
//                   content comes so, read without a second JSON encoding), else with
//                   the JSON text of the answer value;
//                   rejects with an Error whose message is the plain error text, or,
//                   for an error text holding a NUL (which an Error message cannot
//                   carry), resolves with {error: text} instead.
//   native -> page: window.__TOLVENAR_IPC__.deliver(handlerNumber, {event, id, payload})

export type EventMessage<T> = { event: string; id: number; payload: T };
type Callback = (message: EventMessage<unknown>) => void;

interface MessageHandler {
  postMessage(message: string | [string, string]): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: MessageHandler } };
    __TOLVENAR_IPC__?: { deliver(handler: number, message: EventMessage<unknown>): void };
  }
}

const callbacks = new Map<number, Callback>();
let nextCallback = 1;

function registry() {
  if (!window.__TOLVENAR_IPC__) {
    window.__TOLVENAR_IPC__ = {
      deliver(handler, message) {
        callbacks.get(handler)?.(message);
      },
    };
  }
}

function handler(): MessageHandler {
  const ipc = window.webkit?.messageHandlers?.ipc;
  if (!ipc) throw "command bridge unavailable";
  return ipc;
}

function isFailure(reply: unknown): reply is { error: string } {
  return typeof reply === "object" && reply !== null && typeof (reply as { error?: unknown }).error === "string";
}

function isText(reply: unknown): reply is { text: string } {
  return typeof reply === "object" && reply !== null && typeof (reply as { text?: unknown }).text === "string";
}

async function call<T>(message: () => string | [string, string]): Promise<T> {
  let reply: unknown;
  try {
    reply = await handler().postMessage(message());
  } catch (error) {
    throw error instanceof Error ? error.message : String(error);
  }
  if (isFailure(reply)) throw reply.error;
  if (isText(reply)) return reply.text as T;
  return (typeof reply === "string" && reply !== "" ? JSON.parse(reply) : null) as T;
}

/** Calls a command; a failure rejects with the plain error text. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return call(() => JSON.stringify({ cmd, args }));
}

/**
 * Calls save_vault with its `content` (the space's content, many megabytes)
 * beside the message instead of in it; answers and failures as invoke's.
 */
export function invoke_save<T>(args: Record<string, unknown>, content: string): Promise<T> {
  return call(() => [JSON.stringify({ cmd: "save_vault", args }), content]);
}

/** Subscribes to a native event; resolves to the function that ends the subscription. */
export async function listen<T>(
  event: string,
  onEvent: (message: EventMessage<T>) => void,
): Promise<() => Promise<void>> {
  registry();
  const number = nextCallback++;
  callbacks.set(number, onEvent as Callback);
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", {
      event,
      target: { kind: "Any" },
      handler: number,
    });
  } catch (error) {
    callbacks.delete(number);
    throw error;
  }
  return async () => {
    callbacks.delete(number);
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}

/** The window's file-drop event: its payload is the list of dropped paths. */
export const FILE_DROP_EVENT = "window-file-drop";
