import { applyIcons, iconSvg, type IconName } from '../../shared/icons';
import { language, t, type TranslationKey } from '../../shared/i18n';
import type { LauncherView } from '../../shared/settings-types';
import { element } from '../library/element';
import { ItemMenu, type MenuItem } from '../library/item-menu';
import { folderItems, recentItems, starredItems, type DrawingItem, type FolderChip, type ListContext, type SortOrder } from '../library/items';
import type { Library } from '../library/library';
import { isInside, lastElement, parentPath, tildePath } from '../library/paths';
import { relativeTime } from '../library/relative-time';
import { listFolder, type FileEntry } from '../library/workspaces';
import type { EditorShell } from '../shell/editor-shell';
import { hostCall } from '../../shared/host-call';
import { applyScreenPaper } from '../engine/paper-screen';
import { TEMPLATES, type Template } from '../templates/catalogue';
import { templatePreviewSvg } from '../templates/previews';
import { TEMPLATE_CATEGORIES, type TemplateCategory } from './templates';
import './start-screen.css';

export type StartSection = 'recent' | 'starred' | 'templates' | 'folder';

export interface StartScreenState {
  section: StartSection;
  layout: LauncherView;
  sort: SortOrder;
  category: TemplateCategory;
  root: string | null;
  folder: string | null;
  filter: string;
  focus: number;
}

const SKELETON = /* html */ `
<nav class="start-nav">
  <div class="start-brand">
    <span class="start-mark" data-icon="pen-line"></span>
    <div><h1 class="start-title">Quillmark</h1><p class="start-tagline" data-i18n="launcher.tagline"></p></div>
  </div>
  <div class="start-actions">
    <button class="start-action primary" data-action="launcher-new-canvas" data-icon="file-plus">
      <span data-i18n="launcher.newCanvas"></span><kbd data-keycaps>⌘N</kbd></button>
    <button class="start-action" data-action="launcher-open-file" data-icon="folder-open">
      <span data-i18n="launcher.openLocal"></span><kbd data-keycaps>⌘O</kbd></button>
  </div>
  <div class="start-sections"></div>
  <div class="start-folders-heading"><span data-i18n="launcher.folders"></span>
    <button class="chrome-button start-mount" data-action="launcher-mount" data-icon="plus" data-i18n-title="launcher.addFolder"></button></div>
  <div class="start-roots"></div>
  <button class="start-settings" data-action="settings" data-icon="settings"><span data-i18n="launcher.globalSettings"></span></button>
</nav>
<main class="start-main">
  <header class="start-header">
    <div class="start-heading"><h2 class="start-section-title"></h2><p class="start-subtitle"></p></div>
    <div class="start-toolbar">
      <label class="start-filter"><span data-icon="search"></span>
        <input class="start-filter-input" type="search" spellcheck="false" data-i18n-placeholder="launcher.filterPlaceholder"></label>
      <div class="segmented start-sort" role="group">
        <button data-sort="recent" data-i18n="launcher.sortRecent"></button><button data-sort="name" data-i18n="launcher.sortName"></button></div>
      <div class="segmented start-layout" role="group">
        <button data-layout="cards" data-icon="layout-grid" data-i18n-title="settings.launcherView.cards"></button><button data-layout="list" data-icon="list" data-i18n-title="settings.launcherView.list"></button></div>
    </div>
  </header>
  <div class="start-content"></div>
</main>`;

function iconButton(className: string, icon: IconName, title: string): HTMLButtonElement {
  const button = element('button', className);
  button.title = title;
  button.setAttribute('aria-label', title);
  button.innerHTML = iconSvg(icon, 15);
  return button;
}

/**
 * The start tab's screen: recent and starred drawings, templates and the
 * linked folders, in cards or a list, sorted and filtered. Every rendering
 * has a sequence number; a folder listing that answers after a newer
 * rendering began is dropped.
 */
export class StartScreen {
  readonly state: StartScreenState = {
    section: 'recent', layout: 'cards', sort: 'recent', category: 'all', root: null, folder: null, filter: '', focus: -1,
  };
  readonly menu: ItemMenu;
  private sequence = 0;
  private readonly root: HTMLElement;
  private readonly q: <T extends HTMLElement>(selector: string) => T;
  /** Opens the sidebar with a root expanded (the sidebar provides it). */
  showInSidebar: (root: string) => void = () => {};

  constructor(private readonly shell: EditorShell, private readonly library: Library) {
    this.root = shell.layout.startScreen;
    this.root.innerHTML = SKELETON;
    applyIcons(this.root, 16);
    this.q = <T extends HTMLElement>(selector: string) => this.root.querySelector<T>(selector)!;
    this.menu = new ItemMenu(shell.layout.root.querySelector('.overlay-layer')!, 'start-item-menu', shell.lifetime.signal);
    this.bind();
    library.onChange(() => {
      if (this.shown) this.render();
    });
  }

  get shown(): boolean { return !this.root.hidden; }

  get filterInput(): HTMLInputElement { return this.q<HTMLInputElement>('.start-filter-input'); }

  /** Showing the start tab: menus closed, filter cleared, workspaces re-read, layout from the settings. */
  async show(): Promise<void> {
    this.menu.close();
    this.state.filter = '';
    this.filterInput.value = '';
    this.state.layout = this.shell.settings.launcherView === 'list' ? 'list' : 'cards';
    this.render();
    await this.library.readWorkspaces();
  }

  applySettings(): void {
    this.state.layout = this.shell.settings.launcherView === 'list' ? 'list' : 'cards';
    if (this.shown) this.render();
  }

  private bind(): void {
    const signal = this.shell.lifetime.signal;
    this.filterInput.addEventListener('input', () => {
      this.state.filter = this.filterInput.value;
      this.state.focus = -1;
      this.render();
    }, { signal });
    this.q('.start-sort').addEventListener('click', (event) => {
      const sort = (event.target as Element).closest<HTMLElement>('[data-sort]')?.dataset.sort;
      if (sort !== 'recent' && sort !== 'name') return;
      this.state.sort = sort;
      this.render();
    });
    this.q('.start-layout').addEventListener('click', (event) => {
      const layout = (event.target as Element).closest<HTMLElement>('[data-layout]')?.dataset.layout;
      if (layout === 'cards' || layout === 'list') void this.chooseLayout(layout);
    });
  }

  /** The layout choice is a setting: it is stored through the host. */
  private async chooseLayout(layout: LauncherView): Promise<void> {
    this.state.layout = layout;
    this.render();
    try {
      const stored = await hostCall('save_settings', { settings: { ...this.shell.settings, launcherView: layout } });
      this.shell.applySettings(stored);
    } catch (error) {
      this.shell.report(error);
    }
  }

  go(section: StartSection, root: string | null = null): void {
    this.state.section = section;
    this.state.root = section === 'folder' ? root : null;
    this.state.folder = section === 'folder' ? root : null;
    this.state.focus = -1;
    this.menu.close();
    this.render();
  }

  private context(): ListContext {
    return {
      recent: this.library.recent.recent(), starred: this.library.recent.starred(),
      filter: this.state.filter, sort: this.state.sort, language: language(),
    };
  }

  // ---- rendering ---------------------------------------------------------------

  render(): void {
    const sequence = ++this.sequence;
    const { state } = this;
    const roots = this.library.workspaces.roots;
    if (state.section === 'folder' && (!state.root || !roots.includes(state.root))) {
      state.section = 'recent';
      state.root = null;
      state.folder = null;
    }
    this.renderNav(roots);
    const templates = state.section === 'templates';
    this.q('.start-sort').hidden = templates;
    this.q('.start-layout').hidden = templates;
    for (const button of this.root.querySelectorAll<HTMLElement>('[data-sort]')) button.setAttribute('aria-pressed', String(button.dataset.sort === state.sort));
    for (const button of this.root.querySelectorAll<HTMLElement>('[data-layout]')) button.setAttribute('aria-pressed', String(button.dataset.layout === state.layout));
    const content = this.q('.start-content');
    content.dataset.layout = state.layout;
    content.dataset.section = state.section;
    const title = this.q('.start-section-title');
    const subtitle = this.q('.start-subtitle');
    switch (state.section) {
      case 'recent':
        title.textContent = t('launcher.navRecent');
        subtitle.textContent = t('launcher.subtitle');
        content.replaceChildren(...this.recentSection());
        break;
      case 'starred': {
        title.textContent = t('launcher.navStarred');
        subtitle.textContent = t('launcher.starredSubtitle');
        const items = starredItems(this.context());
        content.replaceChildren(items.length ? this.itemList(items) : this.empty(state.filter ? 'launcher.emptyStarredFilter' : 'launcher.emptyStarred'));
        break;
      }
      case 'templates':
        title.textContent = t('launcher.navTemplates');
        subtitle.textContent = t('launcher.templatesSubtitle');
        content.replaceChildren(...this.templatesSection());
        break;
      case 'folder': {
        const folder = state.folder!;
        title.textContent = lastElement(folder);
        subtitle.textContent = tildePath(folder);
        content.replaceChildren(this.folderBar(folder, state.root!));
        void this.listInto(content, folder, sequence);
        break;
      }
    }
    this.markFocus();
  }

  private renderNav(roots: string[]): void {
    const { state } = this;
    const recentCount = this.library.recent.recent().length;
    const starredCount = this.library.recent.starred().length;
    const entry = (section: StartSection, icon: IconName, key: TranslationKey, count?: number) => {
      const button = element('button', 'start-nav-item');
      button.dataset.section = section;
      button.setAttribute('aria-current', String(state.section === section));
      button.innerHTML = iconSvg(icon, 16);
      button.append(element('span', '', t(key)));
      if (count !== undefined) button.append(element('span', 'start-count', String(count)));
      button.addEventListener('click', () => this.go(section));
      return button;
    };
    this.q('.start-sections').replaceChildren(
      entry('recent', 'history', 'launcher.navRecent', recentCount),
      entry('starred', 'star', 'launcher.navStarred', starredCount),
      entry('templates', 'layout-grid', 'launcher.navTemplates'),
    );
    const list = this.q('.start-roots');
    if (roots.length === 0) {
      const link = element('button', 'start-nav-item start-empty-mount');
      link.dataset.action = 'launcher-mount';
      link.innerHTML = iconSvg('folder-plus', 16);
      link.append(element('span', '', t('launcher.emptyMount')));
      list.replaceChildren(link);
      return;
    }
    list.replaceChildren(...roots.map((root) => {
      const button = element('button', 'start-nav-item start-root');
      button.dataset.root = root;
      button.title = root;
      button.setAttribute('aria-current', String(state.section === 'folder' && state.root === root));
      button.innerHTML = iconSvg('folder', 16);
      button.append(element('span', '', lastElement(root)));
      button.addEventListener('click', () => this.go('folder', root));
      return button;
    }));
  }

  private empty(key: TranslationKey): HTMLElement {
    return element('p', 'start-empty', t(key));
  }

  private recentSection(): HTMLElement[] {
    const { filter } = this.state;
    const parts: HTMLElement[] = [];
    const items = recentItems(this.context());
    if (!filter) {
      const strip = element('section', 'quick-start');
      const head = element('div', 'start-list-heading');
      head.append(element('h3', '', t('launcher.quickStart')));
      const all = element('button', 'start-link', `${t('launcher.allTemplates')} →`);
      all.addEventListener('click', () => this.go('templates'));
      head.append(all);
      const cards = element('div', 'template-strip');
      cards.append(...TEMPLATES.filter((template) => template.quickStart).map((template) => this.templateCard(template)));
      strip.append(head, cards);
      parts.push(strip);
      const heading = element('div', 'start-list-heading');
      heading.append(element('h3', '', t('launcher.recentDrawings')));
      if (items.length > 0) {
        const clear = element('button', 'start-link start-clear', t('launcher.clearRecent'));
        clear.addEventListener('click', () => this.library.clearRecent());
        heading.append(clear);
      }
      parts.push(heading);
    }
    parts.push(items.length ? this.itemList(items) : this.empty(filter ? 'launcher.emptyRecentFilter' : 'launcher.emptyRecent'));
    return parts;
  }

  private templatesSection(): HTMLElement[] {
    const { state } = this;
    const categories = element('div', 'template-categories');
    categories.append(...TEMPLATE_CATEGORIES.map(({ category, key }) => {
      const button = element('button', 'chip', t(key));
      button.dataset.category = category;
      button.setAttribute('aria-pressed', String(state.category === category));
      button.addEventListener('click', () => {
        state.category = category;
        this.render();
      });
      return button;
    }));
    const needle = state.filter.trim().toLocaleLowerCase();
    const shown = TEMPLATES.filter((template) => (state.category === 'all' || template.category === state.category)
      && (!needle || t(template.titleKey).toLocaleLowerCase().includes(needle) || t(template.descKey).toLocaleLowerCase().includes(needle)));
    const grid = element('div', 'template-grid');
    grid.append(...shown.map((template) => this.templateCard(template)));
    return [categories, shown.length ? grid : this.empty('launcher.emptyTemplateFilter')];
  }

  private templateCard(template: Template): HTMLElement {
    const card = element('button', 'template-card');
    card.dataset.navItem = 'template';
    card.dataset.template = template.id;
    card.dataset.action = `template:${template.id}`;
    const preview = element('span', 'drawing-preview');
    preview.dataset.paperSample = template.background;
    const paper = element('i');
    const appearance = this.shell.engine.appearance;
    applyScreenPaper(paper, template.background, appearance, { zoom: 0.5, x: 0, y: 0 });
    preview.append(paper);
    preview.insertAdjacentHTML('beforeend', templatePreviewSvg(template, appearance, language() === 'ar'));
    card.append(preview, element('span', 'template-title', t(template.titleKey)), element('span', 'template-desc', t(template.descKey)));
    return card;
  }

  private folderBar(folder: string, root: string): HTMLElement {
    const bar = element('div', 'folder-bar');
    if (folder !== root) {
      const back = element('button', 'folder-back');
      back.innerHTML = iconSvg('chevron-left', 15);
      back.append(element('span', '', lastElement(root)));
      back.addEventListener('click', () => {
        const parent = parentPath(folder);
        this.state.folder = isInside(parent, root) ? parent : root;
        this.state.focus = -1;
        this.render();
      });
      bar.append(back);
    }
    bar.append(element('span', 'folder-bar-spacer'));
    const action = (icon: IconName, key: TranslationKey, run: () => unknown) => {
      const button = element('button', 'folder-action');
      button.innerHTML = iconSvg(icon, 15);
      button.append(element('span', '', t(key)));
      button.addEventListener('click', () => void Promise.resolve().then(run).catch((error) => this.shell.report(error)));
      return button;
    };
    bar.append(
      action('file-plus', 'launcher.newInFolder', () => this.library.newDrawingIn(folder)),
      action('panel-left', 'launcher.openInSidebar', () => this.showInSidebar(root)),
      action('external-link', 'launcher.revealFolder', () => this.library.reveal(folder)),
    );
    return bar;
  }

  /** Lists a folder into the content unless a newer rendering began meanwhile. */
  private async listInto(content: HTMLElement, folder: string, sequence: number): Promise<void> {
    let entries: FileEntry[] | null;
    try {
      entries = await listFolder(folder);
    } catch {
      entries = null;
    }
    if (sequence !== this.sequence) return;
    if (entries === null) {
      content.append(this.empty('launcher.emptyFolder'));
      return;
    }
    const { chips, drawings } = folderItems(entries, this.context());
    if (chips.length) content.append(this.chipRow(chips));
    if (drawings.length) content.append(this.itemList(drawings));
    else content.append(this.empty(this.state.filter ? 'launcher.emptyFolderFilter' : 'launcher.emptyFolder'));
    this.markFocus();
    content.dispatchEvent(new CustomEvent('start-screen:listed', { bubbles: true }));
  }

  private chipRow(chips: FolderChip[]): HTMLElement {
    const row = element('div', 'folder-chips');
    row.append(...chips.map((chip) => {
      const button = element('button', 'chip folder-chip');
      button.dataset.navItem = 'folder';
      button.dataset.path = chip.path;
      button.innerHTML = iconSvg('folder', 14);
      button.append(element('span', '', chip.name));
      button.addEventListener('click', () => {
        this.state.folder = chip.path;
        this.state.focus = -1;
        this.render();
      });
      return button;
    }));
    return row;
  }

  private itemList(items: DrawingItem[]): HTMLElement {
    const list = element('div', 'drawing-list');
    const now = Date.now();
    list.append(...items.map((item) => this.drawingItem(item, now)));
    return list;
  }

  private drawingItem(item: DrawingItem, now: number): HTMLElement {
    const node = element('div', 'drawing-item');
    node.dataset.navItem = 'drawing';
    node.dataset.path = item.path;
    node.tabIndex = -1;
    node.setAttribute('role', 'button');
    node.title = item.path;
    const preview = element('div', 'drawing-preview');
    preview.dataset.paperSample = item.background ?? 'paper';
    preview.append(element('i'));
    if (item.thumb) {
      const image = element('img');
      image.alt = '';
      image.src = item.thumb;
      image.decoding = 'async';
      preview.append(image);
    } else {
      preview.insertAdjacentHTML('beforeend', iconSvg('file-text', 22));
    }
    const star = iconButton('item-star', 'star', t(item.starred ? 'launcher.starRemove' : 'launcher.starAdd'));
    star.setAttribute('aria-pressed', String(item.starred));
    star.addEventListener('click', (event) => {
      event.stopPropagation();
      this.library.toggleStar(item.path);
    });
    preview.append(star);
    if (item.fromRecent) {
      const remove = iconButton('item-remove', 'x', t('launcher.removeRecent'));
      remove.addEventListener('click', (event) => {
        event.stopPropagation();
        this.library.removeRecent(item.path);
      });
      preview.append(remove);
    }
    const text = element('div', 'drawing-text');
    text.append(element('div', 'drawing-name', item.name), element('div', 'drawing-folder', item.folder));
    const time = element('div', 'drawing-time', item.openedAt === null ? '' : relativeTime(item.openedAt, now));
    node.append(preview, text, time);
    node.addEventListener('click', () => void this.library.open(item.path, { fromStartScreen: true }));
    node.addEventListener('contextmenu', (event) => {
      event.preventDefault();
      this.menu.open(this.menuItems(item), event.clientX, event.clientY);
    });
    return node;
  }

  private menuItems(item: DrawingItem): MenuItem[] {
    const report = (work: () => Promise<unknown>) => () => work().catch((error) => this.shell.report(error));
    const items: MenuItem[] = [
      { label: t('launcher.ctxOpen'), run: () => this.library.open(item.path, { fromStartScreen: true }) },
      { label: t(item.starred ? 'launcher.starRemove' : 'launcher.starAdd'), run: () => this.library.toggleStar(item.path) },
      { label: t('launcher.ctxReveal'), run: report(() => this.library.reveal(item.path)) },
      { label: t('launcher.ctxCopyPath'), run: report(() => this.library.copyPath(item.path, 'tree.copyPath')) },
    ];
    if (item.fromRecent) items.push({ label: t('launcher.removeRecent'), run: () => this.library.removeRecent(item.path) });
    return items;
  }

  // ---- keyboard ------------------------------------------------------------------

  private navItems(): HTMLElement[] {
    return [...this.q('.start-content').querySelectorAll<HTMLElement>('[data-nav-item]')];
  }

  private markFocus(): void {
    const items = this.navItems();
    items.forEach((node, i) => node.classList.toggle('focused', i === this.state.focus));
  }

  /** Up and Down move the keyboard focus through the items, wrapping. */
  moveFocus(step: 1 | -1): void {
    const items = this.navItems();
    if (items.length === 0) return;
    const at = this.state.focus;
    this.state.focus = at < 0 || at >= items.length ? (step > 0 ? 0 : items.length - 1) : (at + step + items.length) % items.length;
    this.markFocus();
    const target = items[this.state.focus];
    target.scrollIntoView({ block: 'nearest' });
    if (document.activeElement !== this.filterInput) target.focus({ preventScroll: true });
  }

  /** Enter: the focused item, or the first one while typing in the filter. */
  enter(): void {
    const items = this.navItems();
    const typing = document.activeElement instanceof HTMLInputElement;
    const index = this.state.focus >= 0 && this.state.focus < items.length ? this.state.focus : (typing ? 0 : -1);
    items[index]?.click();
  }

  focusFilter(): void {
    this.filterInput.focus();
    this.filterInput.select();
  }

  /** Escape's share: the item menu, else the filter text. Returns whether it did something. */
  escape(): boolean {
    if (this.menu.close()) return true;
    if (this.state.filter) {
      this.state.filter = '';
      this.filterInput.value = '';
      this.render();
      return true;
    }
    return false;
  }
}
