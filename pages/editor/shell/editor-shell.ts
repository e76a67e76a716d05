import { currentWindow } from '../../shared/host';
import { ReadCancelled } from '../document/reader';
import { iconSvg } from '../../shared/icons';
import { renderKeyCaps, setLanguage, t, translatePage, type TranslationKey } from '../../shared/i18n';
import { language, platform, convertShortcutGlyphs } from '../../shared/i18n';
import type { AppSettings } from '../../shared/settings-types';
import { CanvasEngine } from '../engine/canvas-engine';
import { RulerStrips } from '../engine/rulers';
import { PAPER_NAMES } from '../document/papers';
import type { DrawingDocument } from '../document/writer';
import { newDocument, newDocumentId } from '../document/new-document';
import { ActionDispatcher } from './actions';
import { CanvasContextMenu } from './context-menu';
import { ENGINE_TOOLS, type DockTool } from './dock-tools';
import { buildLayout, type Layout } from './layout';
import { hostCall } from '../../shared/host-call';
import { MessageStrip, errorText } from './message-strip';
import { penLabel } from './pen-label';
import { Panels, type PanelName } from './panels';
import { BusyGuard, SerialQueue } from './serial-queue';
import { initialSettings, normalizeSettings, storage } from './settings-record';
import { badgeKey, windowTitle, type DocumentState, type DocumentStatus } from './status';
import { TabSet, isDirty, isPristine, type EditorTab, type OpenRequest } from '../tabs/tab-set';
import { openTabMenu, renderTabStrip, type TabMenuItem } from './tab-strip';

/** What closing a tab from its menu asks of the document lifecycle. */
export interface TabCloser {
  activate(id: string): Promise<unknown>;
  close(id: string): Promise<unknown>;
  closeOthers(id: string): Promise<unknown>;
  closeRight(id: string): Promise<unknown>;
}


/**
 * The editor page around the one engine: layout, tabs, status, panels and
 * menus, settings, the action dispatcher and the key map's targets. Document
 * moves between editor and disk belong to the lifecycle, which uses the tab
 * operations here.
 */
export class EditorShell {
  readonly layout: Layout;
  readonly engine: CanvasEngine;
  readonly rulers: RulerStrips;
  readonly tabs = new TabSet();
  readonly queue = new SerialQueue();
  readonly guard: BusyGuard;
  readonly dispatcher: ActionDispatcher;
  readonly messages: MessageStrip;
  readonly panels: Panels;
  readonly contextMenu: CanvasContextMenu;
  /** Ends every page-level listener the shell and its parts add. */
  readonly lifetime = new AbortController();
  settings: AppSettings = initialSettings();
  booted = false;
  status: DocumentStatus = { key: 'status.draft', state: 'clean' };
  /** Set while the page itself moves the view (fit on open), which is no edit. */
  private quiet = 0;
  private dockTools: DockTool[] = ENGINE_TOOLS;
  /** What the dock's buttons were last built for. */
  private dockKey = '';
  /** Name of the drawing in the engine while no drawing tab is active. */
  private looseName = '';
  tabCloser: TabCloser | null = null;
  /** What the dock's style button shows; the inspector provides a richer one. */
  styleSummary: () => { color: string; title: string } = () => ({
    color: this.engine.style.color, title: `${this.engine.style.width} px`,
  });
  /** Moves the selection; returns whether anything moved (the drawing tools provide it). */
  nudge: (dx: number, dy: number) => boolean = () => false;
  /** Modal document dialogs (version history) that stop the dispatcher. */
  documentDialogOpen = () => false;
  /** The command search is open (keys go to it alone). */
  searchOpen = () => false;
  /** Menus of the start screen and sidebar; each closes and says whether it was open. */
  readonly menuClosers: (() => boolean)[] = [];
  /** The start screen became visible. */
  startScreenShown: () => void = () => {};
  /** The tab strip changed: which drawings are open, dirty or active. */
  tabsChanged: () => void = () => {};
  /** Ends a running presentation (another drawing comes into the engine, or the page quits). */
  stopPresentation: () => Promise<void> = async () => {};
  /** Settings were applied; `languageChanged` when texts must be rebuilt. */
  settingsApplied: (languageChanged: boolean) => void = () => {};

  constructor(root: HTMLElement) {
    this.layout = buildLayout(root);
    this.messages = new MessageStrip(this.layout.messageStrip);
    this.dispatcher = new ActionDispatcher({
      documentDialogOpen: () => this.documentDialogOpen(),
      report: (error) => this.report(error),
    });
    this.guard = new BusyGuard(this.queue, {
      booted: () => this.booted,
      setBusy: (busy) => {
        this.layout.editor.inert = busy || !this.booted;
        // An inert editor takes no pointer, so the page under it shows the wait.
        document.documentElement.toggleAttribute('data-busy', busy && this.booted);
      },
      report: (error) => this.report(error),
    });
    this.panels = new Panels(this.layout.editor, () => {
      this.closeFileMenu();
    }, this.lifetime.signal);
    this.layout.editor.inert = true;
    this.engine = new CanvasEngine({
      canvasElement: this.layout.canvas, paperElement: this.layout.paper,
      appearance: this.settings.appearance, tool: 'pen',
    });
    this.engine.followPaperSize();
    this.rulers = new RulerStrips(this.layout.paper, () => this.engine.view);
    this.contextMenu = new CanvasContextMenu(this);
    this.looseName = t('doc.untitled');
    this.bindChrome();
  }

  // ---- messages and status -------------------------------------------------

  message(text: string): void {
    this.messages.show(text);
  }

  report(error: unknown): void {
    // An open given up for a later one is no failure to tell.
    if (error instanceof ReadCancelled) return;
    console.error(error);
    this.message(errorText(error));
  }

  /** Gives up a document load still reading; whether there was one. */
  cancelLoading(): boolean {
    if (!this.engine.loading) return false;
    this.engine.cancelLoad();
    return true;
  }

  setStatus(key: TranslationKey, state: DocumentState): void {
    this.status = { key, state };
    this.renderStatus();
    this.renderTabs();
  }

  private renderStatus(): void {
    const { badge, documentName, documentStatus } = this.layout;
    const badgeText = badgeKey(this.status.state);
    badge.hidden = badgeText === null || this.onLauncher;
    badge.dataset.state = this.status.state;
    badge.textContent = badgeText ? t(badgeText) : '';
    badge.title = t(this.status.key);
    documentStatus.textContent = t(this.status.key);
    const name = this.onLauncher ? t('tabs.launcher') : (this.activeDrawing()?.name ?? this.looseName);
    documentName.textContent = name;
    const title = windowTitle(name);
    if (title !== this.shownTitle) {
      this.shownTitle = title;
      document.title = title;
      void currentWindow.setTitle(title).catch(() => undefined);
    }
  }

  // ---- tabs ------------------------------------------------------------------

  get onLauncher(): boolean { return this.tabs.active?.kind === 'launcher'; }

  activeDrawing(): EditorTab | null {
    const tab = this.tabs.active;
    return tab?.kind === 'canvas' ? tab : null;
  }

  private stripSignature = '';
  private shownTitle = '';

  /** Redraws the strip when what it shows changed (changes arrive with every pan step). */
  renderTabs(force = false): void {
    const signature = JSON.stringify([this.tabs.activeId, this.tabs.tabs.map((tab) => [tab.id, tab.name, tab.path, isDirty(tab)]),
      this.tabs.tabs.length === 1]);
    if (!force && signature === this.stripSignature) return;
    this.stripSignature = signature;
    renderTabStrip(this.layout.tabStrip, this.tabs, {
      activate: (id) => void this.guard.run(() => (this.tabCloser ? this.tabCloser.activate(id) : this.activate(id))),
      close: (id) => void this.guard.run(() => this.tabCloser?.close(id)),
      menu: (id, x, y) => this.showTabMenu(id, x, y),
    });
    this.tabsChanged();
  }

  /** Stores the active drawing's document and view in its tab. */
  park(): void {
    const tab = this.activeDrawing();
    if (!tab) return;
    tab.doc = { ...this.engine.documentSnapshot(), documentId: tab.documentId };
    tab.viewport = [...this.engine.canvas.viewportTransform];
  }

  /** Runs page-made view changes without counting them as edits. */
  async quietly<T>(work: () => Promise<T> | T): Promise<T> {
    this.quiet += 1;
    try {
      return await work();
    } finally {
      this.quiet -= 1;
    }
  }

  get changesCount(): boolean { return this.booted && this.quiet === 0; }

  async activate(id: string): Promise<void> {
    if (this.tabs.activeId === id) return;
    const tab = this.tabs.find(id);
    if (!tab) return;
    await this.stopPresentation();
    this.park();
    this.panels.closeUnpinned();
    this.closeMenus();
    if (tab.kind === 'launcher') {
      this.tabs.setActive(id);
      this.showStartScreen(true);
      this.renderStatus();
      this.renderTabs();
      return;
    }
    await this.quietly(() => this.engine.replaceDocument(tab.doc));
    this.tabs.setActive(id);
    this.enterDrawing(tab);
  }

  /** Shows a loaded drawing tab: view, identity, status. */
  private enterDrawing(tab: EditorTab): void {
    if (tab.viewport) {
      const [zoom, , , , x, y] = tab.viewport;
      const shown = this.engine.view;
      // The parked document mostly carries this view already, and the load has
      // drawn it: setting it again would draw a large drawing a second time.
      if (zoom !== shown.zoom || x !== shown.x || y !== shown.y) void this.quietly(() => this.engine.setView({ zoom, x, y }));
    }
    if (typeof tab.doc.documentId === 'string' && tab.doc.documentId) tab.documentId = tab.doc.documentId;
    this.showStartScreen(false);
    if (tab.revision !== tab.savedRevision) this.setStatus('status.dirty', tab.autoBlocked ? 'error' : 'dirty');
    else this.setStatus(tab.path ? 'status.opened' : 'status.draft', 'clean');
  }

  /**
   * Opens a document in a tab: an already open path activates its tab; a
   * pristine active tab is reused when allowed; the tab limit refuses more.
   * When the document cannot be loaded nothing changes and the error is thrown.
   */
  async openDocument(request: OpenRequest): Promise<EditorTab | null> {
    if (request.path !== null) {
      const open = this.tabs.findByPath(request.path);
      if (open) {
        await this.activate(open.id);
        return open;
      }
    }
    const active = this.activeDrawing();
    const reuse = (request.reuse ?? true) && active !== null
      && isPristine(active, this.engine.canvas.getObjects().length);
    if (!reuse && !this.tabs.hasRoomFor(this.settings.maxOpenTabs)) {
      this.message(t('tabs.limitReached', { max: this.settings.maxOpenTabs }));
      return null;
    }
    await this.stopPresentation();
    this.park();
    await this.quietly(() => this.engine.replaceDocument(request.doc));
    const documentId = typeof request.doc.documentId === 'string' && request.doc.documentId
      ? request.doc.documentId : newDocumentId();
    let tab: EditorTab;
    if (reuse && active) {
      tab = active;
      Object.assign(tab, {
        path: request.path, stamp: request.stamp, name: request.name, doc: request.doc,
        revision: 0, savedRevision: 0, autoBlocked: false, viewport: undefined, documentId,
      });
    } else {
      tab = this.tabs.appendCanvas({ path: request.path, stamp: request.stamp, name: request.name, doc: request.doc }, documentId);
    }
    this.panels.closeUnpinned();
    this.closeMenus();
    this.tabs.setActive(tab.id);
    this.enterDrawing(tab);
    if (request.fit) await this.quietly(() => this.engine.fitContent());
    return tab;
  }

  /** Shows the start tab, creating it at the end of the strip when missing. */
  async showLauncher(): Promise<void> {
    const tab = this.tabs.ensureLauncher(t('tabs.launcher'), newDocument('paper'));
    await this.activate(tab.id);
    this.renderTabs();
  }

  /** The engine's drawing while no drawing tab exists. */
  async loadLoose(doc: DrawingDocument): Promise<void> {
    this.looseName = t('doc.untitled');
    await this.quietly(() => this.engine.replaceDocument(doc));
  }

  private showStartScreen(shown: boolean): void {
    const wasHidden = this.layout.startScreen.hidden;
    this.layout.startScreen.hidden = !shown;
    this.layout.editor.dataset.launcher = String(shown);
    if (shown) this.panels.closeUnpinned();
    if (shown && wasHidden) this.startScreenShown();
  }

  private showTabMenu(id: string, x: number, y: number): void {
    if (!this.booted || this.guard.busy) return;
    this.closeMenus();
    openTabMenu(this.layout.tabMenu, this.tabs.menuState(id), x, y, (item: TabMenuItem) => {
      this.layout.tabMenu.hidden = true;
      const closer = this.tabCloser;
      if (item === 'reveal') {
        const path = this.tabs.find(id)?.path;
        if (path) void this.guard.run(() => hostCall('reveal_file', { path }));
      } else if (closer) {
        void this.guard.run(() => (item === 'close' ? closer.close(id) : item === 'close-others' ? closer.closeOthers(id) : closer.closeRight(id)));
      }
    });
  }

  // ---- menus and chrome -------------------------------------------------------

  closeFileMenu(): void {
    this.layout.fileMenu.hidden = true;
    this.layout.fileMenuButton.setAttribute('aria-expanded', 'false');
  }

  /** Closes the tab, file and canvas menus; returns whether one was open. */
  closeMenus(): boolean {
    let open = !this.layout.tabMenu.hidden || !this.layout.fileMenu.hidden || this.contextMenu.close();
    for (const close of this.menuClosers) open = close() || open;
    this.layout.tabMenu.hidden = true;
    this.closeFileMenu();
    return open;
  }

  private toggleFileMenu(): void {
    const { fileMenu, fileMenuButton } = this.layout;
    if (!fileMenu.hidden) return this.closeFileMenu();
    this.panels.closeUnpinned();
    fileMenu.hidden = false;
    fileMenuButton.setAttribute('aria-expanded', 'true');
    const anchor = fileMenuButton.getBoundingClientRect();
    const width = fileMenu.getBoundingClientRect().width;
    fileMenu.style.left = `${Math.max(10, Math.min(anchor.right - width, window.innerWidth - width - 10))}px`;
    fileMenu.style.top = `${anchor.bottom + 8}px`;
    fileMenu.querySelector<HTMLButtonElement>('button')?.focus();
  }

  private bindChrome(): void {
    const { root, fileMenuButton, fileMenu, tabMenu } = this.layout;
    root.addEventListener('click', (event) => {
      const target = (event.target as Element).closest<HTMLElement>('[data-action]');
      if (!target || !root.contains(target)) return;
      if (fileMenu.contains(target)) this.closeFileMenu();
      void this.dispatcher.run(target.dataset.action!);
    });
    fileMenuButton.addEventListener('click', () => this.toggleFileMenu());
    root.ownerDocument.addEventListener('pointerdown', (event) => {
      if (event.button === 2) return;
      const target = event.target as Node;
      if (!fileMenu.hidden && !fileMenu.contains(target) && !fileMenuButton.contains(target)) this.closeFileMenu();
      if (!tabMenu.hidden && !tabMenu.contains(target)) tabMenu.hidden = true;
    }, { capture: true, signal: this.lifetime.signal });
    // The system menu stays for inputs only.
    root.addEventListener('contextmenu', (event) => {
      if (!(event.target as Element).closest('input, textarea, [contenteditable="true"]')) event.preventDefault();
    });
    const signal = this.lifetime.signal;
    window.addEventListener('driftpad:view', () => this.renderZoom(), { signal });
    window.addEventListener('driftpad:tool', () => this.renderDock(), { signal });
    window.addEventListener('driftpad:background', () => this.renderPaperChoices(), { signal });
  }

  renderZoom(): void {
    // Every pan frame announces the view: an unchanged read-out must not relayout and repaint.
    const text = `${Math.round(this.engine.view.zoom * 100)}%`;
    if (this.layout.zoomReadout.textContent !== text) this.layout.zoomReadout.textContent = text;
  }

  // ---- dock ---------------------------------------------------------------------

  setDockTools(tools: DockTool[]): void {
    this.dockTools = tools;
    this.renderDock();
  }

  renderDock(): void {
    const current = this.engine.tool;
    const mac = platform();
    // The buttons are rebuilt only when what they show changes; the dock
    // re-renders on every tool and style change.
    const key = `${language()}|${this.engine.style.brushKind}|${this.dockTools.map((tool) => tool.name).join()}`;
    if (key !== this.dockKey) {
      this.dockKey = key;
      this.layout.dockTools.replaceChildren(...this.dockTools.map((tool) => {
        const button = document.createElement('button');
        button.className = 'dock-button';
        button.dataset.action = `tool:${tool.name}`;
        button.dataset.tool = tool.name;
        // The pen's title names its brush: "Pen · Marker (P)".
        const label = tool.name === 'pen' ? penLabel(this.engine.style.brushKind) : t(tool.label);
        const title = `${label} (${convertShortcutGlyphs(tool.shortcut, mac)})`;
        button.title = title;
        button.setAttribute('aria-label', title);
        button.innerHTML = iconSvg(tool.icon, 18);
        return button;
      }));
    }
    for (const button of this.layout.dockTools.children) {
      button.setAttribute('aria-pressed', String((button as HTMLElement).dataset.tool === current));
    }
    // Panel buttons that stand for tools (the magnet button) keep aria-pressed for their panel.
    for (const button of this.layout.root.querySelectorAll<HTMLElement>('[data-dock-mark]')) {
      button.dataset.active = String(button.dataset.dockMark!.split(' ').includes(current));
    }
    const swatch = this.layout.styleSwatch;
    const summary = this.styleSummary();
    swatch.style.setProperty('--swatch', summary.color);
    swatch.parentElement!.title = `${t('tool.inspector')} · ${summary.title}`;
    swatch.style.setProperty('--swatch-width', `${Math.max(2, Math.min(12, this.engine.style.width))}px`);
  }

  hasDockTool(name: string): boolean {
    return this.dockTools.some((tool) => tool.name === name);
  }

  renderPaperChoices(): void {
    const current = this.engine.background;
    this.layout.paperChoices.replaceChildren(...PAPER_NAMES.map((paper) => {
      const button = document.createElement('button');
      button.className = 'paper-choice';
      button.dataset.action = `paper:${paper}`;
      button.dataset.paperSample = paper;
      button.setAttribute('aria-pressed', String(paper === current));
      const label = document.createElement('span');
      label.textContent = t(`paper.${paper}`);
      button.append(document.createElement('i'), label);
      return button;
    }));
  }

  togglePanel(name: PanelName): void {
    this.panels.toggle(name);
  }

  // ---- settings -------------------------------------------------------------------

  /** Applies a settings record in the fixed order of its effects. */
  applySettings(record: AppSettings): void {
    const previous = this.settings;
    const next = normalizeSettings(record);
    this.settings = next;
    const store = storage();
    const save = (key: string, value: string) => { try { store?.setItem(key, value); } catch { /* storage full or off */ } };
    // Language first: every later text uses it.
    const languageBefore = language();
    setLanguage(next.language);
    save('studio-language', next.language);
    translatePage(this.layout.root);
    for (const kbd of this.layout.root.querySelectorAll<HTMLElement>('kbd[data-keycaps]')) {
      renderKeyCaps(kbd, convertShortcutGlyphs(kbd.getAttribute('data-i18n-kbd') ?? kbd.textContent ?? '', platform()));
    }
    const launcher = this.tabs.launcher;
    if (launcher) launcher.name = t('tabs.launcher');
    this.renderStatus();
    // Appearance.
    document.documentElement.dataset.appearance = next.appearance;
    this.engine.setAppearance(next.appearance);
    this.rulers.draw();
    save('studio-appearance', next.appearance);
    const toggle = this.layout.appearanceToggle;
    const opposite = next.appearance === 'dark' ? 'light' : 'dark';
    toggle.dataset.icon = opposite === 'dark' ? 'moon' : 'sun';
    toggle.querySelector('span')!.textContent = t(`settings.appearance.${opposite}`);
    toggle.querySelector('svg')?.remove();
    toggle.insertAdjacentHTML('afterbegin', iconSvg(opposite === 'dark' ? 'moon' : 'sun', 16));
    // Chrome theme.
    this.layout.root.dataset.chrome = next.chromeTheme;
    save('studio-chrome-theme', next.chromeTheme);
    // Rulers.
    this.setRulers(next.showRulers);
    if (next.defaultStrokeWidth !== previous.defaultStrokeWidth) {
      this.engine.style.width = next.defaultStrokeWidth;
    }
    this.renderTabs(true);
    this.renderDock();
    this.renderPaperChoices();
    this.settingsApplied(language() !== languageBefore);
  }

  dispose(): void {
    this.lifetime.abort();
    this.messages.hide();
    this.rulers.dispose();
    this.engine.dispose();
    this.layout.root.replaceChildren();
  }

  setRulers(shown: boolean): void {
    this.rulers.setVisible(shown);
    this.layout.editor.dataset.rulers = String(shown);
    try { storage()?.setItem('studio-rulers', String(shown)); } catch { /* storage full or off */ }
  }

  toggleZen(): void {
    const editor = this.layout.editor;
    editor.dataset.zen = String(editor.dataset.zen !== 'true');
  }
}
