// The settings window: every control edits one member of AppSettings through
// save_settings, and every stored record that comes back (the reply or the
// settings-changed event) is applied to the whole page.

import { LANGUAGES, setLanguage, t, translatePage } from '../shared/i18n';
import type { AppSettings } from '../shared/settings-types';
import type { McpStatus } from '../shared/channel';
import { copyText, McpPane } from './mcp-pane';
import { strokeWidthFromInput } from './record';
import { Toast } from './toast';

export interface SettingsHost {
  saveSettings(record: AppSettings): Promise<AppSettings>;
  mcpStatus(): Promise<McpStatus>;
  closeWindow(): void;
  storage: Pick<Storage, 'setItem'> | undefined;
}

type SegmentAttribute = 'data-launcher-view' | 'data-appearance' | 'data-chrome-theme';

const TABS = ['general', 'canvas', 'mcp'] as const;

function byId<T extends HTMLElement>(doc: Document, id: string): T {
  const element = doc.getElementById(id);
  if (!element) throw new Error(`settings page: missing #${id}`);
  return element as T;
}

export class SettingsPage {
  private record: AppSettings;
  private saves: Promise<unknown> = Promise.resolve();
  private readonly toast: Toast;
  private readonly mcp: McpPane;
  private readonly launchMode: HTMLSelectElement;
  private readonly language: HTMLSelectElement;
  private readonly autoSave: HTMLInputElement;
  private readonly defaultBackground: HTMLSelectElement;
  private readonly showRulers: HTMLInputElement;
  private readonly strokeWidth: HTMLInputElement;

  constructor(private readonly doc: Document, private readonly host: SettingsHost, initial: AppSettings) {
    this.record = initial;
    this.toast = new Toast(byId(doc, 'toast'));
    this.mcp = new McpPane({ pill: byId(doc, 'mcp-pill'), meta: byId(doc, 'mcp-meta'), json: byId(doc, 'mcp-json') });
    this.launchMode = byId(doc, 'launchMode');
    this.language = byId(doc, 'language');
    this.autoSave = byId(doc, 'autoSave');
    this.defaultBackground = byId(doc, 'defaultBackground');
    this.showRulers = byId(doc, 'showRulers');
    this.strokeWidth = byId(doc, 'defaultStrokeWidth');
    this.addLanguageOptions();
    this.bind();
  }

  current(): AppSettings {
    return this.record;
  }

  apply(record: AppSettings): void {
    this.record = record;
    const root = this.doc.documentElement;
    root.dataset.appearance = record.appearance;
    const language = record.language || 'auto';
    setLanguage(language, this.doc);
    this.store('studio-language', language);
    // Lets the before-paint script pick the right background next time.
    this.store('studio-appearance', record.appearance);
    translatePage(this.doc);
    this.doc.title = t('settings.winTitle');
    this.mcp.render();
    this.syncControls();
  }

  loadMcp(): Promise<void> {
    return this.mcp.load(() => this.host.mcpStatus());
  }

  showToast(message: string): void {
    this.toast.show(message);
  }

  selectTab(name: string): void {
    for (const tab of this.doc.querySelectorAll<HTMLElement>('[data-tab]')) {
      tab.setAttribute('aria-selected', String(tab.dataset.tab === name));
      tab.tabIndex = tab.dataset.tab === name ? 0 : -1;
    }
    for (const pane of this.doc.querySelectorAll<HTMLElement>('[data-pane]')) {
      pane.hidden = pane.dataset.pane !== name;
    }
  }

  /** The system's languages changed: only "auto" depends on them. */
  systemLanguagesChanged(): void {
    if ((this.record.language || 'auto') === 'auto') this.apply(this.record);
  }

  private store(key: string, value: string): void {
    try {
      this.host.storage?.setItem(key, value);
    } catch {
      // Storage can be unavailable; the value only saves a flash on next start.
    }
  }

  private addLanguageOptions(): void {
    for (const language of LANGUAGES) {
      const option = this.doc.createElement('option');
      option.value = language.code;
      option.textContent = language.name;
      option.lang = language.code === 'zh' ? 'zh-CN' : language.code;
      option.dir = 'auto';
      this.language.append(option);
    }
  }

  private bind(): void {
    for (const tab of this.doc.querySelectorAll<HTMLElement>('[data-tab]')) {
      tab.addEventListener('click', () => this.selectTab(tab.dataset.tab!));
      tab.addEventListener('keydown', (event) => this.moveTabFocus(event, tab.dataset.tab!));
    }
    this.selectTab('general');

    this.launchMode.addEventListener('change', () =>
      this.change('launchMode', this.launchMode.value === 'blank' ? 'blank' : 'launcher'));
    this.language.addEventListener('change', () => this.change('language', this.language.value));
    this.autoSave.addEventListener('change', () => this.change('autoSave', this.autoSave.checked));
    this.defaultBackground.addEventListener('change', () => this.change('defaultBackground', this.defaultBackground.value));
    this.showRulers.addEventListener('change', () => this.change('showRulers', this.showRulers.checked));
    this.strokeWidth.addEventListener('change', () => this.change('defaultStrokeWidth', strokeWidthFromInput(this.strokeWidth.value)));

    this.bindSegments('data-launcher-view', (value) => this.change('launcherView', value === 'list' ? 'list' : 'cards'));
    this.bindSegments('data-appearance', (value) => this.change('appearance', value === 'dark' ? 'dark' : 'light'));
    this.bindSegments('data-chrome-theme', (value) => this.change('chromeTheme', value === 'light' ? 'light' : 'dark'));

    byId(this.doc, 'copy-mcp').addEventListener('click', () => void this.copyConfig());

    this.doc.addEventListener('keydown', this.onKeyDown);
  }

  dispose(): void {
    this.doc.removeEventListener('keydown', this.onKeyDown);
  }

  private readonly onKeyDown = (event: KeyboardEvent): void => {
    const isW = event.code === 'KeyW' || event.key.toLowerCase() === 'w';
    if (isW && (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey) {
      event.preventDefault();
      this.host.closeWindow();
    }
  };

  private bindSegments(attribute: SegmentAttribute, onPick: (value: string) => void): void {
    for (const button of this.segmentButtons(attribute)) {
      button.addEventListener('click', () => onPick(button.getAttribute(attribute) ?? ''));
    }
  }

  private segmentButtons(attribute: SegmentAttribute): HTMLButtonElement[] {
    // The root element carries data-appearance too; only buttons are controls.
    return [...this.doc.querySelectorAll<HTMLButtonElement>(`button[${attribute}]`)];
  }

  private moveTabFocus(event: KeyboardEvent, current: string): void {
    const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
    if (step === 0) return;
    const rtl = this.doc.documentElement.dir === 'rtl';
    const index = TABS.indexOf(current as (typeof TABS)[number]);
    const next = TABS[(index + (rtl ? -step : step) + TABS.length) % TABS.length];
    this.selectTab(next);
    this.doc.querySelector<HTMLElement>(`[data-tab="${next}"]`)?.focus();
  }

  /**
   * Saves run one after another, each built on the record the previous one
   * stored, so two quick changes never undo each other.
   */
  private change<K extends keyof AppSettings>(member: K, value: AppSettings[K]): void {
    this.saves = this.saves.then(async () => {
      try {
        this.apply(await this.host.saveSettings({ ...this.record, [member]: value }));
      } catch (error) {
        console.warn('save_settings failed:', error);
        this.syncControls();
      }
    });
  }

  private async copyConfig(): Promise<void> {
    try {
      await copyText(this.mcp.config(), this.doc);
      this.toast.show(t('settings.mcp.copied'));
    } catch (error) {
      this.toast.show(`Error: ${error instanceof Error ? error.message : String(error)}`);
    }
  }

  private syncControls(): void {
    const record = this.record;
    this.launchMode.value = record.launchMode === 'blank' ? 'blank' : 'launcher';
    this.language.value = [...this.language.options].some((o) => o.value === record.language) ? record.language : 'auto';
    this.autoSave.checked = record.autoSave;
    this.defaultBackground.value = record.defaultBackground;
    if (this.defaultBackground.selectedIndex < 0) this.defaultBackground.value = 'paper';
    this.showRulers.checked = record.showRulers;
    this.strokeWidth.value = String(record.defaultStrokeWidth);
    this.pressSegment('data-launcher-view', record.launcherView === 'list' ? 'list' : 'cards');
    this.pressSegment('data-appearance', record.appearance === 'dark' ? 'dark' : 'light');
    this.pressSegment('data-chrome-theme', record.chromeTheme === 'light' ? 'light' : 'dark');
  }

  private pressSegment(attribute: SegmentAttribute, value: string): void {
    for (const button of this.segmentButtons(attribute)) {
      button.setAttribute('aria-pressed', String(button.getAttribute(attribute) === value));
    }
  }
}
