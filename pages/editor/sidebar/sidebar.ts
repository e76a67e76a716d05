import { iconSvg, type IconName } from '../../shared/icons';
import { t, type TranslationKey } from '../../shared/i18n';
import { errorText } from '../shell/message-strip';
import { element } from '../library/element';
import { ItemMenu, type MenuItem } from '../library/item-menu';
import type { Library } from '../library/library';
import { displayName, lastElement } from '../library/paths';
import { listFolder } from '../library/workspaces';
import type { EditorShell } from '../shell/editor-shell';
import { storage } from '../shell/settings-record';
import { isDirty } from '../tabs/tab-set';
import { PIN_KEY, WIDTH_KEY, clampWidth, isExpanded, storeExpanded, storedWidth } from './sidebar-state';
import './sidebar.css';

const UNLINK_ARM_MS = 3000;

function iconButton(className: string, icon: IconName, titleKey: TranslationKey): HTMLButtonElement {
  const button = element('button', `chrome-button ${className}`);
  button.title = t(titleKey);
  button.setAttribute('aria-label', button.title);
  button.innerHTML = iconSvg(icon, 14);
  return button;
}

/**
 * The sidebar's tree of linked folders: expandable folders listed on demand
 * (a listing that answers after the tree was rebuilt is dropped), a filter
 * that opens every folder, item menus, unlinking with a second click, dots
 * for drawings open in tabs, pin and width.
 */
export class Sidebar {
  readonly menu: ItemMenu;
  private generation = 0;
  private filter = '';
  private armed: { root: string; timer: ReturnType<typeof setTimeout> } | null = null;
  private readonly store = storage();
  private readonly panel: HTMLElement;
  private readonly body: HTMLElement;
  private readonly filterInput: HTMLInputElement;
  private readonly pinButton: HTMLElement;

  constructor(private readonly shell: EditorShell, private readonly library: Library) {
    const { layout } = shell;
    this.panel = layout.sidebarBody.closest<HTMLElement>('.sidebar')!;
    this.body = layout.sidebarBody;
    this.filterInput = this.panel.querySelector<HTMLInputElement>('.sidebar-filter')!;
    this.pinButton = this.panel.querySelector<HTMLElement>('[data-action="sidebar-pin"]')!;
    this.menu = new ItemMenu(layout.root.querySelector('.overlay-layer')!, 'sidebar-item-menu', shell.lifetime.signal);
    this.setPinned(this.store?.getItem(PIN_KEY) === 'true', false);
    this.setWidth(storedWidth(this.store), false);
    this.bind();
    library.onChange((change) => {
      if (change === 'tree') this.render();
    });
  }

  get pinned(): boolean { return this.shell.panels.pinnedSidebar; }

  private bind(): void {
    const signal = this.shell.lifetime.signal;
    this.filterInput.addEventListener('input', () => {
      this.filter = this.filterInput.value.trim();
      this.render();
    }, { signal });
    this.filterInput.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || !this.filterInput.value) return;
      event.preventDefault();
      event.stopPropagation();
      this.filterInput.value = '';
      this.filter = '';
      this.render();
    }, { signal });
    const handle = this.panel.querySelector<HTMLElement>('.sidebar-resize')!;
    handle.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      handle.setPointerCapture(event.pointerId);
      const startX = event.clientX;
      const startWidth = this.panel.offsetWidth;
      const rtl = getComputedStyle(this.panel).direction === 'rtl';
      const move = (e: PointerEvent) => this.setWidth(startWidth + (rtl ? startX - e.clientX : e.clientX - startX), false);
      const up = () => {
        handle.removeEventListener('pointermove', move);
        this.setWidth(this.panel.offsetWidth, true);
      };
      handle.addEventListener('pointermove', move);
      handle.addEventListener('pointerup', up, { once: true });
      handle.addEventListener('pointercancel', up, { once: true });
    }, { signal });
  }

  setWidth(width: number, persist: boolean): void {
    const clamped = clampWidth(width);
    this.panel.style.width = `${clamped}px`;
    if (persist) {
      try { this.store?.setItem(WIDTH_KEY, String(clamped)); } catch { /* storage full or off */ }
    }
  }

  setPinned(pinned: boolean, persist = true): void {
    this.shell.panels.pinnedSidebar = pinned;
    this.pinButton.setAttribute('aria-pressed', String(pinned));
    this.panel.dataset.pinned = String(pinned);
    this.renderPinTitle();
    if (persist) {
      try { this.store?.setItem(PIN_KEY, String(pinned)); } catch { /* storage full or off */ }
    }
  }

  renderPinTitle(): void {
    const title = t(this.pinned ? 'sidebar.unpin' : 'sidebar.pin');
    this.pinButton.title = title;
    this.pinButton.setAttribute('aria-label', title);
    this.pinButton.replaceChildren();
    this.pinButton.insertAdjacentHTML('afterbegin', iconSvg(this.pinned ? 'pin-off' : 'pin', 15));
  }

  /** Opens the sidebar with a root folder expanded. */
  showRoot(root: string): void {
    storeExpanded(this.store, this.library.workspaces.currentId, root, true);
    this.render();
    if (this.shell.panels.open !== 'library') this.shell.panels.show('library');
  }

  // ---- the tree -------------------------------------------------------------------

  render(): void {
    const generation = ++this.generation;
    this.menu.close();
    const roots = this.library.workspaces.roots;
    if (roots.length === 0) {
      const link = element('button', 'panel-row tree-add-folder');
      link.dataset.action = 'mount';
      link.innerHTML = iconSvg('folder-plus', 16);
      link.append(element('span', '', t('launcher.addFolder')));
      this.body.replaceChildren(link);
      return;
    }
    this.body.replaceChildren(...roots.map((root) => this.folderNode(root, lastElement(root), true, generation)));
  }

  private folderNode(path: string, name: string, isRoot: boolean, generation: number): HTMLElement {
    const node = element('div', 'tree-folder');
    node.dataset.path = path;
    if (isRoot) node.dataset.root = 'true';
    const row = element('div', 'tree-row folder-row');
    row.title = path;
    row.tabIndex = 0;
    const chevron = element('span', 'tree-chevron');
    chevron.innerHTML = iconSvg('chevron-right', 13);
    const label = element('span', 'tree-name', name);
    row.append(chevron);
    row.insertAdjacentHTML('beforeend', iconSvg('folder', 15));
    row.append(label);
    const tools = element('span', 'tree-tools');
    const newDrawing = iconButton('tree-new-drawing', 'file-plus', 'tree.newDrawing');
    newDrawing.addEventListener('click', (event) => { event.stopPropagation(); this.run(() => this.library.newDrawingIn(path)); });
    const newFolder = iconButton('tree-new-folder', 'folder-plus', 'tree.newFolder');
    newFolder.addEventListener('click', (event) => { event.stopPropagation(); this.run(() => this.library.newFolderIn(path)); });
    tools.append(newDrawing, newFolder);
    if (isRoot) {
      const unlink = iconButton('tree-unlink', 'unlink', 'tree.remove');
      unlink.addEventListener('click', (event) => {
        event.stopPropagation();
        void this.unlink(path, unlink, node);
      });
      tools.append(unlink);
    }
    row.append(tools);
    const children = element('div', 'tree-children');
    node.append(row, children);
    const expanded = this.filter !== '' || isExpanded(this.store, this.library.workspaces.currentId, path, isRoot);
    this.setOpen(node, expanded);
    if (expanded) void this.listInto(children, path, generation);
    const toggle = () => {
      const open = node.dataset.open !== 'true';
      this.setOpen(node, open);
      if (this.filter === '') storeExpanded(this.store, this.library.workspaces.currentId, path, open);
      if (open) void this.listInto(children, path, this.generation);
      else children.replaceChildren();
    };
    row.addEventListener('click', toggle);
    row.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      toggle();
    });
    row.addEventListener('contextmenu', (event) => {
      event.preventDefault();
      this.menu.open(this.folderMenu(path), event.clientX, event.clientY);
    });
    return node;
  }

  private setOpen(node: HTMLElement, open: boolean): void {
    node.dataset.open = String(open);
    node.querySelector(':scope > .tree-row')?.setAttribute('aria-expanded', String(open));
  }

  private async listInto(children: HTMLElement, path: string, generation: number): Promise<void> {
    let entries;
    try {
      entries = await listFolder(path);
    } catch {
      if (generation === this.generation) children.replaceChildren(element('div', 'tree-note', t('tree.unavailable')));
      return;
    }
    if (generation !== this.generation || !children.isConnected) return;
    const needle = this.filter.toLocaleLowerCase();
    const folders = entries.filter((entry) => entry.folder);
    const files = entries.filter((entry) => !entry.folder && (!needle || displayName(entry.name).toLocaleLowerCase().includes(needle)));
    const rows: HTMLElement[] = [
      ...folders.map((entry) => this.folderNode(entry.path, entry.name, false, generation)),
      ...files.map((entry) => this.fileRow(entry.path, entry.name)),
    ];
    if (files.length === 0 && folders.length === 0) {
      rows.push(element('div', 'tree-note', t(needle ? 'launcher.emptyFolderFilter' : 'tree.empty')));
    }
    children.replaceChildren(...rows);
    this.refreshMarks(children);
  }

  private fileRow(path: string, name: string): HTMLElement {
    const row = element('button', 'tree-row file-row');
    row.dataset.path = path;
    row.title = path;
    row.insertAdjacentHTML('beforeend', iconSvg('file-text', 15));
    row.append(element('span', 'tree-name', displayName(name)), element('span', 'tree-dot'));
    row.addEventListener('click', () => this.run(async () => {
      const opened = await this.library.open(path);
      if (opened && !this.pinned) this.shell.panels.close();
    }));
    row.addEventListener('contextmenu', (event) => {
      event.preventDefault();
      this.menu.open(this.fileMenu(path), event.clientX, event.clientY);
    });
    return row;
  }

  /** Dots for drawings open in tabs and the active drawing's highlight, without listing again. */
  refreshMarks(scope: HTMLElement = this.body): void {
    const active = this.shell.activeDrawing()?.path ?? null;
    for (const row of scope.querySelectorAll<HTMLElement>('.file-row')) {
      const path = row.dataset.path!;
      const tab = this.shell.tabs.findByPath(path);
      const dot = row.querySelector<HTMLElement>('.tree-dot')!;
      dot.hidden = !tab;
      dot.dataset.dirty = String(!!tab && isDirty(tab));
      dot.title = tab ? t(isDirty(tab) ? 'status.dirty' : 'search.openTab') : '';
      row.setAttribute('aria-current', String(path === active));
    }
  }

  private async unlink(root: string, button: HTMLElement, node: HTMLElement): Promise<void> {
    if (!this.armed || this.armed.root !== root) {
      this.disarm();
      const timer = setTimeout(() => this.disarm(), UNLINK_ARM_MS);
      this.armed = { root, timer };
      button.dataset.armed = 'true';
      button.title = t('tree.confirmRemove');
      return;
    }
    this.disarm();
    try {
      await this.library.workspaces.unmount(root);
    } catch (error) {
      node.querySelector(':scope > .tree-children')?.replaceChildren(element('div', 'tree-note tree-error', errorText(error)));
    }
  }

  private disarm(): void {
    if (!this.armed) return;
    clearTimeout(this.armed.timer);
    const button = this.body.querySelector<HTMLElement>(`.tree-folder[data-root] .tree-unlink[data-armed="true"]`);
    if (button) {
      delete button.dataset.armed;
      button.title = t('tree.remove');
    }
    this.armed = null;
  }

  private run(work: () => Promise<unknown>): void {
    void work().catch((error) => this.shell.report(error));
  }

  private fileMenu(path: string): MenuItem[] {
    return [
      { label: t('tree.open'), run: () => this.run(() => this.library.open(path)) },
      { label: t('tree.rename'), run: () => this.run(() => this.library.rename(path)) },
      { label: t('tree.reveal'), run: () => this.run(() => this.library.reveal(path)) },
      { label: t('tree.copyPath'), run: () => this.run(() => this.library.copyPath(path, 'ui.pathCopied')) },
    ];
  }

  private folderMenu(path: string): MenuItem[] {
    return [
      { label: t('tree.newDrawing'), run: () => this.run(() => this.library.newDrawingIn(path)) },
      { label: t('tree.newFolder'), run: () => this.run(() => this.library.newFolderIn(path)) },
      { label: t('tree.reveal'), run: () => this.run(() => this.library.reveal(path)) },
      { label: t('tree.copyPath'), run: () => this.run(() => this.library.copyPath(path, 'ui.pathCopied')) },
    ];
  }

  /** `tree-refresh`: the tree again from the disk. */
  async refresh(): Promise<void> {
    await this.library.readWorkspaces();
    this.render();
    this.shell.message(t('tree.refreshed'));
  }
}
