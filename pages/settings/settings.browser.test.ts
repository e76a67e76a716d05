import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import markup from '../settings.html?raw';
import { emitHostEvent } from '../test-support/fake-host';
import type { AppSettings } from '../shared/settings-types';
import { bootSettings, type BootedSettings } from './boot';
import './settings.css';

// The host is faked where the real channel ends: the "host" and "shell"
// script message handlers that WebKit puts on window.webkit.

type Command = (args: Record<string, unknown>) => unknown;
interface Message { cmd?: string; args?: Record<string, unknown>; op?: string }

const STORED: AppSettings = {
  launchMode: 'blank',
  appearance: 'light',
  chromeTheme: 'dark',
  language: 'en',
  defaultBackground: 'grid',
  showRulers: true,
  defaultStrokeWidth: 7,
  autoSave: true,
  launcherView: 'cards',
  maxOpenTabs: 20,
  relayAddress: 'http://127.0.0.1:8790',
};

const RUNNING = {
  running: true,
  port: 50123,
  bridgePath: '/home/u/.config/quillmark/mcp-bridge.json',
  binaryPath: '/opt/quillmark/quillmark',
  configSnippet: { mcpServers: { quillmark: { command: '/opt/quillmark/quillmark', args: ['--mcp'] } } },
};

let hostCalls: Message[];
let shellCalls: Message[];
let booted: BootedSettings | undefined;

function installHost(commands: Record<string, Command>): void {
  hostCalls = [];
  shellCalls = [];
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      host: {
        async postMessage(message: Message) {
          hostCalls.push(structuredClone(message));
          const command = commands[message.cmd ?? ''];
          if (!command) throw new Error(`unknown command ${message.cmd}`);
          return command(message.args ?? {});
        },
      },
      shell: { async postMessage(message: Message) { shellCalls.push(message); return null; } },
    },
  };
}

/** A host that stores like the real one: clamps, normalises and echoes. */
function storingHost(initial: AppSettings, mcp: Command = () => RUNNING): Record<string, Command> {
  let stored = { ...initial };
  return {
    get_settings: () => stored,
    save_settings: ({ settings }) => {
      const next = settings as AppSettings;
      stored = {
        ...next,
        defaultStrokeWidth: Math.min(80, Math.max(1, next.defaultStrokeWidth)),
        language: ['auto', 'zh', 'en', 'ru', 'ja', 'fr', 'de', 'ko', 'it', 'es', 'ar'].includes(next.language) ? next.language : 'auto',
      };
      return stored;
    },
    mcp_status: mcp,
  };
}

async function boot(commands: Record<string, Command>): Promise<BootedSettings> {
  installHost(commands);
  const parsed = new DOMParser().parseFromString(markup, 'text/html');
  parsed.querySelectorAll('script').forEach((script) => script.remove());
  document.body.replaceChildren(...[...parsed.body.childNodes].map((node) => document.importNode(node, true)));
  booted = await bootSettings(document);
  return booted;
}

const $ = <T extends HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const saves = () => hostCalls.filter((call) => call.cmd === 'save_settings').map((call) => call.args!.settings as AppSettings);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => localStorage.clear());
afterEach(() => {
  booted?.dispose();
  booted = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('settings page start-up', () => {
  it('applies the stored record to every control, the language and the title', async () => {
    await boot(storingHost({ ...STORED, language: 'de', appearance: 'dark', chromeTheme: 'light', launcherView: 'list' }));
    expect(hostCalls.map((call) => call.cmd)).toEqual(['get_settings', 'mcp_status']);
    expect(shellCalls.map((call) => call.op)).toEqual(['show', 'focus']);

    const root = document.documentElement;
    expect(root.dataset.appearance).toBe('dark');
    expect(root.lang).toBe('de');
    expect(document.title).toBe('Quillmark Einstellungen');
    expect($('[data-i18n="settings.launchMode.title"]').textContent).toBe('Beim Öffnen von Quillmark');
    expect(localStorage.getItem('studio-language')).toBe('de');

    expect($<HTMLSelectElement>('#launchMode').value).toBe('blank');
    expect($<HTMLSelectElement>('#language').value).toBe('de');
    expect($<HTMLSelectElement>('#defaultBackground').value).toBe('grid');
    expect($<HTMLSelectElement>('#defaultBackground').selectedOptions[0].textContent).toBe('Punktraster');
    expect($<HTMLInputElement>('#showRulers').checked).toBe(true);
    expect($<HTMLInputElement>('#autoSave').checked).toBe(true);
    expect($<HTMLInputElement>('#defaultStrokeWidth').value).toBe('7');
    const pressed = (attr: string) => [...document.querySelectorAll(`button[${attr}][aria-pressed="true"]`)].map((b) => b.getAttribute(attr));
    expect(pressed('data-launcher-view')).toEqual(['list']);
    expect(pressed('data-appearance')).toEqual(['dark']);
    expect(pressed('data-chrome-theme')).toEqual(['light']);
  });

  it('lists the ten languages in their own names after the follow-system option', async () => {
    await boot(storingHost({ ...STORED, language: 'zh' }));
    const options = [...$<HTMLSelectElement>('#language').options];
    expect(options.map((o) => o.value)).toEqual(['auto', 'zh', 'en', 'ru', 'ja', 'fr', 'de', 'ko', 'it', 'es', 'ar']);
    expect(options[0].textContent).toBe('跟随系统');
    expect(options.slice(1).map((o) => o.textContent)).toEqual(
      ['简体中文', 'English', 'Русский', '日本語', 'Français', 'Deutsch', '한국어', 'Italiano', 'Español', 'العربية']);
    expect(options[1].lang).toBe('zh-CN');
    expect(options[10].lang).toBe('ar');
    expect(options.slice(1).every((o) => o.dir === 'auto')).toBe(true);
    expect(document.title).toBe('Quillmark 设置');
  });

  it('puts a 14 px icon into every element that names one', async () => {
    await boot(storingHost(STORED));
    const named = [...document.querySelectorAll<HTMLElement>('[data-icon]')];
    expect(named.length).toBeGreaterThan(5);
    for (const element of named) {
      const svg = element.querySelector(':scope > svg');
      expect(svg, element.dataset.icon).not.toBeNull();
      expect(svg!.getAttribute('width')).toBe('14');
    }
  });

  it('keeps its own defaults and stays usable when the settings cannot be read', async () => {
    const host = storingHost(STORED);
    host.get_settings = () => { throw new Error('expected a value at line 1 column 1'); };
    localStorage.setItem('studio-language', 'fr');
    await boot(host);
    expect(document.title).toBe('Réglages de Quillmark');
    expect($<HTMLInputElement>('#defaultStrokeWidth').value).toBe('5');
    expect(shellCalls.map((call) => call.op)).toEqual(['show', 'focus']);
  });
});

describe('controls', () => {
  const cases: Array<[string, () => void, Partial<AppSettings>]> = [
    ['launch mode', () => { const s = $<HTMLSelectElement>('#launchMode'); s.value = 'launcher'; s.dispatchEvent(new Event('change')); }, { launchMode: 'launcher' }],
    ['launcher view', () => $('button[data-launcher-view="list"]').click(), { launcherView: 'list' }],
    ['language', () => { const s = $<HTMLSelectElement>('#language'); s.value = 'ja'; s.dispatchEvent(new Event('change')); }, { language: 'ja' }],
    ['appearance', () => $('button[data-appearance="dark"]').click(), { appearance: 'dark' }],
    ['chrome theme', () => $('button[data-chrome-theme="light"]').click(), { chromeTheme: 'light' }],
    ['auto-save', () => $('#autoSave').click(), { autoSave: false }],
    ['default paper', () => { const s = $<HTMLSelectElement>('#defaultBackground'); s.value = 'kraft'; s.dispatchEvent(new Event('change')); }, { defaultBackground: 'kraft' }],
    ['rulers', () => $('#showRulers').click(), { showRulers: false }],
  ];

  it.each(cases)('%s sends the current record with that one member changed', async (_name, act, change) => {
    await boot(storingHost(STORED));
    act();
    await vi.waitFor(() => expect(saves()).toHaveLength(1));
    expect(saves()[0]).toEqual({ ...STORED, ...change });
    await settle();
    expect(booted!.page.current()).toEqual({ ...STORED, ...change });
  });

  it('applies the stored record at once: language, direction and appearance follow', async () => {
    await boot(storingHost(STORED));
    const language = $<HTMLSelectElement>('#language');
    language.value = 'ar';
    language.dispatchEvent(new Event('change'));
    await vi.waitFor(() => expect(document.documentElement.dir).toBe('rtl'));
    expect(document.title).toBe('إعدادات Quillmark');
    $('button[data-appearance="dark"]').click();
    await vi.waitFor(() => expect(document.documentElement.dataset.appearance).toBe('dark'));
    expect(saves()[1]).toEqual({ ...STORED, language: 'ar', appearance: 'dark' });
  });

  it('builds quick successive changes on each other instead of undoing the first', async () => {
    await boot(storingHost(STORED));
    $('#showRulers').click();
    $('#autoSave').click();
    await vi.waitFor(() => expect(saves()).toHaveLength(2));
    expect(saves()[1]).toEqual({ ...STORED, showRulers: false, autoSave: false });
  });

  it.each<[string, number]>([
    ['12', 12], ['', 5], ['0', 1], ['-4', 1], ['500', 80], ['80', 80], ['12.6', 13], ['1e1', 10],
  ])('stroke width typed as "%s" is sent as %d', async (typed, sent) => {
    await boot(storingHost(STORED));
    const input = $<HTMLInputElement>('#defaultStrokeWidth');
    input.value = typed;
    input.dispatchEvent(new Event('change'));
    await vi.waitFor(() => expect(saves()).toHaveLength(1));
    expect(saves()[0].defaultStrokeWidth).toBe(sent);
    await settle();
    expect(input.value).toBe(String(sent));
  });

  it('a failed save shows nothing and puts the control back', async () => {
    const host = storingHost(STORED);
    host.save_settings = () => { throw new Error('Permission denied'); };
    await boot(host);
    $('button[data-appearance="dark"]').click();
    await vi.waitFor(() => expect(saves()).toHaveLength(1));
    await settle();
    expect($('#toast').textContent).toBe('');
    expect($('button[data-appearance="light"]').getAttribute('aria-pressed')).toBe('true');
    expect(document.documentElement.dataset.appearance).toBe('light');
  });
});

describe('page behaviour', () => {
  it('switches panes with the tabs, general first', async () => {
    await boot(storingHost(STORED));
    const visible = () => [...document.querySelectorAll<HTMLElement>('[data-pane]')].filter((p) => !p.hidden).map((p) => p.dataset.pane);
    expect(visible()).toEqual(['general']);
    $('[data-tab="canvas"]').click();
    expect(visible()).toEqual(['canvas']);
    expect($('[data-tab="canvas"]').getAttribute('aria-selected')).toBe('true');
    expect($('[data-tab="general"]').getAttribute('aria-selected')).toBe('false');
    $('[data-tab="mcp"]').click();
    expect(visible()).toEqual(['mcp']);
  });

  it('follows settings-changed from the host', async () => {
    await boot(storingHost(STORED));
    emitHostEvent('settings-changed', { ...STORED, language: 'ko', showRulers: false, defaultStrokeWidth: 30 });
    expect(document.documentElement.lang).toBe('ko');
    expect($<HTMLInputElement>('#showRulers').checked).toBe(false);
    expect($<HTMLInputElement>('#defaultStrokeWidth').value).toBe('30');
    expect($('[data-i18n="settings.tab.canvas"]').textContent).toBe('캔버스');
  });

  it('re-applies "auto" when the system languages change, and only then', async () => {
    const original = Object.getOwnPropertyDescriptor(Navigator.prototype, 'languages')!;
    const setSystem = (languages: string[]) => Object.defineProperty(navigator, 'languages', { value: languages, configurable: true });
    try {
      setSystem(['it-IT']);
      await boot(storingHost({ ...STORED, language: 'auto' }));
      expect(document.documentElement.lang).toBe('it');
      setSystem(['pt-BR', 'ru-RU']);
      window.dispatchEvent(new Event('languagechange'));
      expect(document.documentElement.lang).toBe('ru');
      expect(document.title).toBe('Настройки Quillmark');

      emitHostEvent('settings-changed', { ...STORED, language: 'es' });
      setSystem(['ja']);
      window.dispatchEvent(new Event('languagechange'));
      expect(document.documentElement.lang).toBe('es');
    } finally {
      delete (navigator as unknown as Record<string, unknown>).languages;
      Object.defineProperty(Navigator.prototype, 'languages', original);
    }
  });

  it('closes the window on Ctrl+W or Cmd+W, not with Shift or Alt', async () => {
    await boot(storingHost(STORED));
    const press = (init: KeyboardEventInit) => document.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
    press({ key: 'w', code: 'KeyW', ctrlKey: true, shiftKey: true });
    press({ key: 'w', code: 'KeyW', ctrlKey: true, altKey: true });
    press({ key: 'q', code: 'KeyQ', ctrlKey: true });
    press({ key: 'w', code: 'KeyW' });
    expect(shellCalls.filter((c) => c.op === 'close')).toHaveLength(0);
    press({ key: 'w', code: 'KeyW', ctrlKey: true });
    press({ key: 'ц', code: 'KeyW', metaKey: true });
    expect(shellCalls.filter((c) => c.op === 'close')).toHaveLength(2);
  });

  it('shows a toast for 2200 ms and restarts the timer for a new message', async () => {
    const { page } = await boot(storingHost(STORED));
    vi.useFakeTimers();
    const toast = $('#toast');
    page.showToast('one');
    vi.advanceTimersByTime(2100);
    page.showToast('two');
    vi.advanceTimersByTime(2100);
    expect(toast.classList.contains('is-visible')).toBe(true);
    expect(toast.textContent).toBe('two');
    vi.advanceTimersByTime(100);
    expect(toast.classList.contains('is-visible')).toBe(false);
  });
});

describe('MCP pane', () => {
  it('shows a running bridge, its port and a configuration that the button copies', async () => {
    const writes: string[] = [];
    vi.spyOn(navigator.clipboard, 'writeText').mockImplementation(async (text) => { writes.push(text); });
    await boot(storingHost(STORED));
    const pill = $('#mcp-pill');
    expect(pill.textContent).toBe('Running');
    expect(pill.classList.contains('is-ok')).toBe(true);
    expect($('#mcp-meta').textContent).toBe('Local bridge ready · 127.0.0.1:50123');
    const json = JSON.stringify(RUNNING.configSnippet, null, 2);
    expect($('#mcp-json').textContent).toBe(json);

    $('#copy-mcp').click();
    await vi.waitFor(() => expect($('#toast').textContent).toBe('MCP config JSON copied'));
    expect(writes).toEqual([json]);

    emitHostEvent('settings-changed', { ...STORED, language: 'zh' });
    expect(pill.textContent).toBe('运行中');
    expect($('#mcp-meta').textContent).toBe('本地桥接已就绪 · 127.0.0.1:50123');
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    ['stopped after a failed start', { ...RUNNING, running: false, port: null, bridgePath: null }, 'Stopped', 'Local bridge is not running'],
    ['running without a port', { ...RUNNING, port: null }, 'Running', 'Local bridge ready · 127.0.0.1:-'],
  ])('%s', async (_name, status, pillText, meta) => {
    await boot(storingHost(STORED, () => status));
    expect($('#mcp-pill').textContent).toBe(pillText);
    expect($('#mcp-meta').textContent).toBe(meta);
    expect($('#mcp-json').textContent).toBe(JSON.stringify(RUNNING.configSnippet, null, 2));
  });

  it('shows the host error text and an empty configuration when the status is unavailable', async () => {
    await boot(storingHost(STORED, () => { throw new Error('此窗口无权读取 MCP 状态'); }));
    expect($('#mcp-pill').textContent).toBe('Stopped');
    expect($('#mcp-pill').classList.contains('is-ok')).toBe(false);
    expect($('#mcp-meta').textContent).toBe('此窗口无权读取 MCP 状态');
    expect($('#mcp-json').textContent).toBe('{}');
  });

  it('prints a null configuration as {}', async () => {
    await boot(storingHost(STORED, () => ({ ...RUNNING, binaryPath: null, configSnippet: null })));
    expect($('#mcp-json').textContent).toBe('{}');
  });
});
