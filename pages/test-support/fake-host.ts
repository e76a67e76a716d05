// A host for page tests, faked where the real channel ends: the "host" and
// "shell" script message handlers that WebKit puts on window.webkit. Every
// call goes through the channel contract first (unknown commands, argument
// checks and caller rules with the host's own texts), so a page that breaks
// the contract fails here as it would in the application. Files live in
// memory with content stamps and the same conflict rule and message as the
// real file store.

import {
  callerRejection, isCommandName, readArguments, unknownCommandError,
  type ArgsOf, type CommandName, type EventName, type Events, type ResultOf, type WindowLabel,
} from '../shared/channel';
import type { AppSettings } from '../shared/settings-types';
import { DEFAULT_SETTINGS } from '../shared/settings-types';

export interface HostCall { cmd: string; args: Record<string, unknown> }

type Handlers = { [K in CommandName]?: (args: ArgsOf<K>) => ResultOf<K> | Promise<ResultOf<K>> };

export class FakeHost {
  readonly files = new Map<string, string>();
  readonly calls: HostCall[] = [];
  readonly shellOps: Record<string, unknown>[] = [];
  /** The label of the window the page under test runs in. */
  window: WindowLabel = 'main';
  settings: AppSettings = { ...DEFAULT_SETTINGS, language: 'en', launchMode: 'blank' };
  draft: string | null = null;
  queue: string[] = [];
  /** Answers of the next save dialogs, in order; null cancels. Empty: cancel. */
  saveDialog: (string | null)[] = [];
  openDialog: (string | null)[] = [];
  images = new Map<string, string>();

  /** The commands this fake answers; a test may add or replace one. */
  readonly handlers: Handlers = {
    get_settings: () => this.settings,
    save_settings: ({ settings }) => (this.settings = settings),
    open_settings: () => null,
    recovery: ({ text }) => {
      if (text === undefined || text === null) return this.draft;
      this.draft = text === '' ? null : text;
      return null;
    },
    document_open_queue: () => {
      const paths = this.queue;
      this.queue = [];
      return paths;
    },
    open_file: ({ path }) => {
      const chosen = path ?? this.openDialog.shift() ?? null;
      if (chosen === null) return null;
      const text = this.files.get(chosen);
      if (text === undefined) throw new Error('No such file or directory');
      return { path: chosen, text, stamp: this.stamp(text) };
    },
    save_file: ({ path, stamp, text }) => {
      if (path === null || path === undefined) {
        const chosen = this.saveDialog.shift() ?? null;
        if (chosen === null) return null;
        this.files.set(chosen, text);
        return { path: chosen, stamp: this.stamp(text) };
      }
      const current = this.files.get(path);
      if (current === undefined) throw new Error('No such file or directory');
      if (this.stamp(current) !== stamp) throw new Error('磁盘版本已更改，请另存副本');
      this.files.set(path, text);
      return { path, stamp: this.stamp(text) };
    },
    dropped_image: ({ path }) => {
      const url = this.images.get(path);
      if (!url) throw new Error('No such file or directory');
      return url;
    },
    reveal_file: () => null,
    // No linked folders unless a test links some (see fake-folders.ts).
    workspace: () => [{ id: 'default', name: '我的工作区', roots: [] }],
    find_drawings: () => [],
  };

  stamp(text: string): string {
    let hash = 5381;
    for (let i = 0; i < text.length; i += 1) hash = ((hash * 33) ^ text.charCodeAt(i)) >>> 0;
    return `${hash.toString(16)}-${text.length}`;
  }

  install(): void {
    (window as unknown as { webkit: unknown }).webkit = {
      messageHandlers: {
        host: {
          postMessage: async (posted: { cmd: string; args?: unknown } | string) => {
            // The real shell takes a message as an object or as its JSON text.
            const message = typeof posted === 'string' ? JSON.parse(posted) as { cmd: string; args?: unknown } : posted;
            return this.handle(message.cmd, message.args);
          },
        },
        shell: { postMessage: async (message: Record<string, unknown>) => { this.shellOps.push(message); return null; } },
      },
    };
  }

  callsOf(cmd: CommandName): Record<string, unknown>[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  private async handle(cmd: string, raw: unknown): Promise<unknown> {
    this.calls.push({ cmd, args: structuredClone((raw ?? {}) as Record<string, unknown>) });
    await Promise.resolve();
    if (!isCommandName(cmd)) throw new Error(unknownCommandError(cmd));
    const args = readArguments(cmd, raw);
    const rejection = callerRejection(cmd, this.window);
    if (rejection) throw new Error(rejection);
    const handler = this.handlers[cmd] as ((args: unknown) => unknown) | undefined;
    if (!handler) throw new Error(`the fake host does not answer \`${cmd}\``);
    return handler(args);
  }
}

/** Delivers a host event the way the window shell does, through the page's dispatcher. */
export function emitHostEvent<E extends EventName>(event: E, payload: Events[E]): void {
  (window as unknown as { __quillmarkHost: { dispatch(event: string, payload: unknown): void } }).__quillmarkHost.dispatch(event, payload);
}

export function drawing(objects = 0, version = 4, documentId?: string): string {
  const records = Array.from({ length: objects }, (_, i) => ({
    type: 'Rect', version: '7.4.0', left: 40 * i, top: 40, width: 30, height: 30, fill: '#ccc', driftpadId: `r${i}`,
  }));
  return JSON.stringify({ version, json: { version: '7.4.0', objects: records }, background: 'grid', ...(documentId ? { documentId } : {}) });
}
