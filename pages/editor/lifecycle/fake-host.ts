// A host for page tests, faked where the real channel ends: the "host" and
// "shell" script message handlers that WebKit puts on window.webkit. Files
// live in memory with content stamps and the same conflict rule and
// messages as the real file store.

import type { AppSettings } from '../../shared/settings-types';
import { DEFAULT_SETTINGS } from '../../shared/settings-types';

export interface HostCall { cmd: string; args: Record<string, unknown> }

export class FakeHost {
  readonly files = new Map<string, string>();
  readonly calls: HostCall[] = [];
  readonly shellOps: Record<string, unknown>[] = [];
  settings: AppSettings = { ...DEFAULT_SETTINGS, language: 'en', launchMode: 'blank' };
  draft: string | null = null;
  queue: string[] = [];
  /** Answers of the next save dialogs, in order; null cancels. Empty: cancel. */
  saveDialog: (string | null)[] = [];
  openDialog: (string | null)[] = [];
  images = new Map<string, string>();

  stamp(text: string): string {
    let hash = 5381;
    for (let i = 0; i < text.length; i += 1) hash = ((hash * 33) ^ text.charCodeAt(i)) >>> 0;
    return `${hash.toString(16)}-${text.length}`;
  }

  install(): void {
    (window as unknown as { webkit: unknown }).webkit = {
      messageHandlers: {
        host: { postMessage: async (message: { cmd: string; args?: Record<string, unknown> }) => this.handle(message.cmd, message.args ?? {}) },
        shell: { postMessage: async (message: Record<string, unknown>) => { this.shellOps.push(message); return null; } },
      },
    };
  }

  callsOf(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  private async handle(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args: structuredClone(args) });
    await Promise.resolve();
    switch (cmd) {
      case 'get_settings': return this.settings;
      case 'save_settings': return (this.settings = args.settings as AppSettings);
      case 'open_settings': return null;
      case 'recovery':
        if (args.text === undefined || args.text === null) return this.draft;
        this.draft = args.text === '' ? null : String(args.text);
        return null;
      case 'document_open_queue': {
        const paths = this.queue;
        this.queue = [];
        return paths;
      }
      case 'open_file': {
        const path = (args.path as string | null) ?? this.openDialog.shift() ?? null;
        if (path === null) return null;
        const text = this.files.get(path);
        if (text === undefined) throw new Error('No such file or directory');
        return { path, text, stamp: this.stamp(text) };
      }
      case 'save_file': {
        const text = String(args.text);
        if (args.path === null || args.path === undefined) {
          const chosen = this.saveDialog.shift() ?? null;
          if (chosen === null) return null;
          this.files.set(chosen, text);
          return { path: chosen, stamp: this.stamp(text) };
        }
        const path = String(args.path);
        const current = this.files.get(path);
        if (current === undefined) throw new Error('No such file or directory');
        if (this.stamp(current) !== args.stamp) throw new Error('磁盘版本已更改，请另存副本');
        this.files.set(path, text);
        return { path, stamp: this.stamp(text) };
      }
      case 'dropped_image': {
        const url = this.images.get(String(args.path));
        if (!url) throw new Error('No such file or directory');
        return url;
      }
      default: throw new Error(`unknown command ${cmd}`);
    }
  }
}

export function drawing(objects = 0, version = 4, documentId?: string): string {
  const records = Array.from({ length: objects }, (_, i) => ({
    type: 'Rect', version: '7.4.0', left: 40 * i, top: 40, width: 30, height: 30, fill: '#ccc', driftpadId: `r${i}`,
  }));
  return JSON.stringify({ version, json: { version: '7.4.0', objects: records }, background: 'grid', ...(documentId ? { documentId } : {}) });
}
