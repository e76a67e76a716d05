// The MCP pane: the local bridge's state and a client configuration to copy.

import type { McpStatus } from '../shared/channel';
import { t } from '../shared/i18n';

type PaneState =
  | { kind: 'checking' }
  | { kind: 'loaded'; status: McpStatus }
  | { kind: 'failed'; message: string };

export interface McpPaneElements {
  pill: HTMLElement;
  meta: HTMLElement;
  json: HTMLElement;
}

export function configText(status: McpStatus | null): string {
  const snippet = status?.configSnippet ?? null;
  return JSON.stringify(snippet ?? {}, null, 2);
}

export class McpPane {
  private state: PaneState = { kind: 'checking' };

  constructor(private readonly elements: McpPaneElements) {}

  async load(fetchStatus: () => Promise<McpStatus>): Promise<void> {
    try {
      this.state = { kind: 'loaded', status: await fetchStatus() };
    } catch (error) {
      this.state = { kind: 'failed', message: error instanceof Error ? error.message : String(error) };
    }
    this.render();
  }

  /** The exact text the copy button puts on the clipboard. */
  config(): string {
    return configText(this.state.kind === 'loaded' ? this.state.status : null);
  }

  /** Re-renders from the last answer; called again after a language change. */
  render(): void {
    const { pill, meta, json } = this.elements;
    const status = this.state.kind === 'loaded' ? this.state.status : null;
    const running = status?.running === true;
    pill.classList.toggle('is-ok', running);
    pill.classList.toggle('is-checking', this.state.kind === 'checking');
    if (this.state.kind === 'checking') {
      pill.textContent = t('settings.mcp.checking');
      meta.textContent = '';
    } else {
      pill.textContent = t(running ? 'settings.mcp.running' : 'settings.mcp.stopped');
      meta.textContent = this.state.kind === 'failed' ? this.state.message
        : running ? t('settings.mcp.readyMeta', { port: status?.port == null ? '-' : String(status.port) })
        : t('settings.mcp.stoppedMeta');
    }
    json.textContent = this.config();
  }
}

/** Clipboard write with the pre-async-API fallback some web views still need. */
export async function copyText(text: string, doc: Document = document): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch (error) {
    const area = doc.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    doc.body.append(area);
    area.select();
    const copied = doc.execCommand('copy');
    area.remove();
    if (!copied) throw error instanceof Error ? error : new Error(String(error));
  }
}
