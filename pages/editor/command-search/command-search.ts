import { iconSvg, type IconName } from '../../shared/icons';
import { t } from '../../shared/i18n';
import type { Library } from '../library/library';
import { findDrawings } from '../library/workspaces';
import type { EditorShell } from '../shell/editor-shell';
import { searchCommands, searchResults, type SearchResult } from './results';
import './command-search.css';

export const SEARCH_DEBOUNCE_MS = 160;

const ICONS: Record<SearchResult['kind'], IconName> = { tab: 'layers', drawing: 'file-text', command: 'sparkles' };

/**
 * The command search (Mod+P, Mod+K, the search button): open tabs, drawings
 * from the linked folders and commands. Typing restarts a short timer; each
 * search has a sequence number and answers of an older search, or arriving
 * after the dialog closed, are dropped.
 */
export class CommandSearch {
  private readonly backdrop: HTMLElement;
  private readonly input: HTMLInputElement;
  private readonly list: HTMLElement;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private sequence = 0;
  private results: SearchResult[] = [];
  private focus = -1;

  constructor(private readonly shell: EditorShell, private readonly library: Library) {
    this.backdrop = document.createElement('div');
    this.backdrop.className = 'search-backdrop';
    this.backdrop.hidden = true;
    this.backdrop.innerHTML = `<div class="search-dialog" role="dialog" aria-modal="true">
      <label class="search-field">${iconSvg('search', 17)}<input class="search-input" type="text" spellcheck="false" autocomplete="off"></label>
      <div class="search-results" role="listbox"></div></div>`;
    this.input = this.backdrop.querySelector('.search-input')!;
    this.list = this.backdrop.querySelector('.search-results')!;
    shell.layout.root.querySelector('.overlay-layer')!.append(this.backdrop);
    const signal = shell.lifetime.signal;
    this.input.addEventListener('input', () => this.schedule(), { signal });
    this.backdrop.addEventListener('keydown', (event) => this.onKey(event), { signal });
    this.backdrop.addEventListener('pointerdown', (event) => {
      if (event.target === this.backdrop) this.close();
    }, { signal });
    shell.searchOpen = () => this.isOpen;
  }

  get isOpen(): boolean { return !this.backdrop.hidden; }

  open(): void {
    this.input.placeholder = t('search.placeholder');
    this.input.value = '';
    this.results = [];
    this.list.replaceChildren();
    this.backdrop.hidden = false;
    this.input.focus();
    void this.search();
  }

  close(): void {
    if (!this.isOpen) return;
    this.backdrop.hidden = true;
    this.sequence += 1;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** After a language change an open search shows its results again. */
  refresh(): void {
    if (!this.isOpen) return;
    this.input.placeholder = t('search.placeholder');
    void this.search();
  }

  private schedule(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.search();
    }, SEARCH_DEBOUNCE_MS);
  }

  private async search(): Promise<void> {
    const sequence = ++this.sequence;
    const query = this.input.value;
    let found: string[] = [];
    try {
      found = await findDrawings(query);
    } catch (error) {
      // Tabs and commands still answer when the folders cannot be searched.
      console.warn('find_drawings failed:', error);
    }
    if (sequence !== this.sequence || !this.isOpen) return;
    const { tabs } = this.shell;
    this.results = searchResults({
      query, tabs: tabs.tabs, activeId: tabs.activeId, found, roots: this.library.workspaces.roots,
      commands: searchCommands().filter((command) => this.shell.dispatcher.has(command.action)),
    });
    this.focus = -1;
    this.render();
  }

  private render(): void {
    if (this.results.length === 0) {
      this.list.replaceChildren(Object.assign(document.createElement('div'), { className: 'search-empty', textContent: t('search.empty') }));
      return;
    }
    this.list.replaceChildren(...this.results.map((result, i) => {
      const row = document.createElement('button');
      row.className = 'search-result';
      row.dataset.kind = result.kind;
      row.setAttribute('role', 'option');
      row.tabIndex = -1;
      row.innerHTML = iconSvg(ICONS[result.kind], 16);
      const text = document.createElement('span');
      text.className = 'search-text';
      const title = document.createElement('span');
      title.className = 'search-title';
      title.textContent = result.title;
      const detail = document.createElement('span');
      detail.className = 'search-detail';
      detail.textContent = result.detail;
      text.append(title, detail);
      row.append(text);
      row.addEventListener('click', () => void this.choose(i));
      return row;
    }));
    this.list.dispatchEvent(new CustomEvent('search:shown', { bubbles: true }));
  }

  private rows(): HTMLElement[] {
    return [...this.list.querySelectorAll<HTMLElement>('.search-result')];
  }

  private onKey(event: KeyboardEvent): void {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      this.close();
      return;
    }
    const rows = this.rows();
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (rows.length === 0) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      this.focus = this.focus < 0 ? (step > 0 ? 0 : rows.length - 1) : (this.focus + step + rows.length) % rows.length;
      rows[this.focus].focus();
      return;
    }
    if (event.key === 'Enter' && event.target === this.input) {
      event.preventDefault();
      void this.chooseFirst();
    }
  }

  /** Enter in the field runs the first result, once the pending search has answered. */
  private async chooseFirst(): Promise<void> {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
      await this.search();
    }
    if (this.results.length > 0) await this.choose(0);
  }

  private async choose(index: number): Promise<void> {
    const result = this.results[index];
    if (!result) return;
    this.close();
    const { shell } = this;
    if (result.kind === 'tab') {
      const closer = shell.tabCloser;
      await shell.guard.run(() => (closer ? closer.activate(result.tabId) : shell.activate(result.tabId)));
    } else if (result.kind === 'drawing') {
      await this.library.open(result.path);
    } else {
      await shell.dispatcher.run(result.action);
    }
  }
}
