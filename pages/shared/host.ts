// The one page-side wrapper of the host channel, typed by its contract
// (channel.ts). Commands travel as {cmd, args} through the "host" script
// message handler and resolve with the command's JSON result or reject with an
// Error whose message is exactly the host's error string. Host events arrive
// through one dispatcher that the host calls by name.

import type { ArgsOf, CommandName, EventName, Events, ResultOf } from './channel';

type Handler = (payload: unknown) => void;

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface HostBridgeWindow {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  __quillmarkHost?: { dispatch(event: string, payload: unknown): void };
}

const listeners = new Map<string, Set<Handler>>();

function dispatch(event: string, payload: unknown): void {
  const set = listeners.get(event);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(`host event ${event}:`, error);
    }
  }
}

const globalWindow = globalThis as unknown as HostBridgeWindow;
globalWindow.__quillmarkHost = { dispatch };

function handler(name: string): MessageHandler | undefined {
  return globalWindow.webkit?.messageHandlers?.[name];
}

export function hasHost(): boolean {
  return handler('host') !== undefined;
}

async function answerOf(posted: Promise<unknown>): Promise<unknown> {
  try {
    return await posted;
  } catch (error) {
    // WebKit rejects with the host's message as a string or an Error.
    const text = error instanceof Error ? error.message : String(error);
    throw new Error(text);
  }
}

async function post(name: string, message: unknown): Promise<unknown> {
  const target = handler(name);
  if (!target) throw new Error('Not running inside Quillmark');
  return answerOf(target.postMessage(message));
}

/** A command without required arguments may leave them out. */
export type ArgsParameter<K extends CommandName> = Record<never, never> extends ArgsOf<K> ? [args?: ArgsOf<K>] : [args: ArgsOf<K>];

export async function invoke<K extends CommandName>(cmd: K, ...[args]: ArgsParameter<K>): Promise<ResultOf<K>> {
  return (await post('host', { cmd, args: args ?? {} })) as ResultOf<K>;
}

/**
 * As `invoke`, with the message posted as JSON text: for large nested arguments
 * (an agent's reply with thousands of summaries), which WebKit carries as a
 * string many times faster than as an object.
 */
export async function invokeAsText<K extends CommandName>(cmd: K, ...[args]: ArgsParameter<K>): Promise<ResultOf<K>> {
  return (await post('host', JSON.stringify({ cmd, args: args ?? {} }))) as ResultOf<K>;
}

/**
 * A command posted on the channel before this wrapper loaded (the editor page's
 * first reads leave from a script in its head), answered as `invoke` answers.
 */
export async function adoptPosted<K extends CommandName>(_cmd: K, posted: Promise<unknown>): Promise<ResultOf<K>> {
  return (await answerOf(posted)) as ResultOf<K>;
}

export function listen<E extends EventName>(event: E, fn: (payload: Events[E]) => void): () => void {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const wrapped = fn as Handler;
  set.add(wrapped);
  return () => set!.delete(wrapped);
}

/** Functions of the page's own window, served by the window shell. */
export const currentWindow = {
  close: () => post('shell', { op: 'close' }),
  destroy: () => post('shell', { op: 'destroy' }),
  show: () => post('shell', { op: 'show' }),
  setFocus: () => post('shell', { op: 'focus' }),
  setTitle: (title: string) => post('shell', { op: 'title', title }),
  /**
   * While a handler is registered the window's close button does not close
   * it; the handler decides and calls destroy().
   */
  onCloseRequested(fn: () => void): () => void {
    const off = listen('window-close-requested', () => fn());
    void post('shell', { op: 'intercept-close', enabled: true });
    return () => {
      off();
      void post('shell', { op: 'intercept-close', enabled: false });
    };
  },
};
