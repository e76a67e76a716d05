import { applyIcons } from '../../shared/icons';

/**
 * The editor page's regions, back to front: the paper with the canvas, the
 * top chrome (also the window's drag region), the panels, the bottom chrome,
 * the start screen. Dialogs, menus and the message strip live in a layer of
 * their own that stays usable while the editor is inert.
 */
const MARKUP = /* html */ `
<div class="editor" data-zen="false">
  <div class="paper"><canvas class="drawing"></canvas></div>

  <section class="start-screen" hidden></section>

  <header class="topbar chrome" data-drag-region>
    <div class="topbar-lead">
      <button class="chrome-button" data-action="launcher" data-icon="house" data-i18n-title="menu.launcher" data-i18n-shortcut="⇧⌘W"></button>
      <button class="chrome-button" data-action="library" data-icon="panel-left" data-i18n-title="sidebar.trigger" data-panel-button="library"></button>
    </div>
    <div class="tab-strip" role="tablist"></div>
    <button class="chrome-button new-tab" data-action="new-tab" data-icon="plus" data-i18n-title="tabs.newTab" data-i18n-shortcut="⌘T"></button>
    <div class="topbar-spacer"></div>
    <div class="topbar-trail">
      <span class="status-badge" role="status" hidden></span>
      <span class="sr-only document-name" aria-live="polite"></span>
      <span class="sr-only document-status" aria-live="polite"></span>
      <button class="chrome-button file-menu-button" data-icon="file-text" aria-haspopup="menu" aria-expanded="false" data-i18n-title="ui.files"></button>
      <button class="chrome-button" data-action="search" data-icon="search" data-i18n-title="search.placeholder" data-i18n-shortcut="⌘K"></button>
      <button class="chrome-button" data-action="settings" data-icon="settings" data-i18n-title="menu.settings" data-i18n-shortcut="⌘,"></button>
    </div>
  </header>

  <div class="file-menu sheet" role="menu" hidden>
    <button role="menuitem" data-action="new" data-icon="file-plus"><span data-i18n="menu.new"></span><kbd>⌘N</kbd></button>
    <button role="menuitem" data-action="open" data-icon="folder-open"><span data-i18n="menu.open"></span><kbd>⌘O</kbd></button>
    <button role="menuitem" data-action="save" data-icon="save"><span data-i18n="menu.save"></span><kbd>⌘S</kbd></button>
    <button role="menuitem" data-action="save-as" data-icon="copy"><span data-i18n="menu.saveAs"></span><kbd>⇧⌘S</kbd></button>
    <button role="menuitem" data-action="history" data-icon="history"><span data-i18n="history.menu"></span><kbd>⇧⌘H</kbd></button>
    <div class="menu-separator" role="separator"></div>
    <button role="menuitem" data-action="rulers" data-icon="ruler"><span data-i18n="menu.rulers"></span><kbd>⇧⌘R</kbd></button>
    <button role="menuitem" data-action="zen" data-icon="focus"><span data-i18n="menu.zen"></span><kbd>⌘.</kbd></button>
    <button role="menuitem" data-action="launcher" data-icon="house"><span data-i18n="menu.launcher"></span><kbd>⇧⌘W</kbd></button>
    <button role="menuitem" data-action="settings" data-icon="settings"><span data-i18n="menu.settings"></span><kbd>⌘,</kbd></button>
  </div>

  <aside class="panel sidebar chrome" data-panel="library" hidden>
    <div class="panel-header"><span data-i18n="sidebar.section"></span>
      <span class="sidebar-tools">
        <button class="chrome-button" data-action="tree-refresh" data-icon="refresh" data-i18n-title="tree.refresh"></button>
        <button class="chrome-button" data-action="mount" data-icon="folder-plus" data-i18n-title="launcher.addFolder"></button>
        <button class="chrome-button sidebar-pin" data-action="sidebar-pin" data-icon="pin" aria-pressed="false"></button>
        <button class="chrome-button" data-action="inspector-close" data-icon="x" data-i18n-title="ui.close"></button></span></div>
    <label class="sidebar-search"><span data-icon="search"></span>
      <input class="sidebar-filter" type="search" spellcheck="false" data-i18n-placeholder="sidebar.search"></label>
    <div class="sidebar-body" role="tree"></div>
    <div class="sidebar-footer">
      <button class="panel-row" data-action="example" data-icon="sparkles"><span data-i18n="sidebar.example"></span></button>
      <button class="panel-row" data-action="open" data-icon="folder-open"><span data-i18n="sidebar.openFile"></span></button>
      <button class="panel-row appearance-toggle" data-action="appearance" data-icon="moon"><span></span></button>
    </div>
    <div class="sidebar-resize" aria-hidden="true"></div>
  </aside>

  <section class="panel inspector chrome" data-panel="inspector" hidden>
    <div class="panel-header"><span class="inspector-title" data-i18n="tool.inspector"></span>
      <button class="chrome-button" data-action="inspector-close" data-icon="x" data-i18n-title="ui.close"></button></div>
    <div class="inspector-body"></div>
  </section>

  <section class="panel popover view-popover chrome" data-panel="view-popover" hidden>
    <div class="panel-heading" data-i18n="view.paperHeading"></div>
    <div class="paper-choices"></div>
    <div class="menu-separator"></div>
    <button class="panel-row" data-action="rulers" data-icon="ruler"><span data-i18n="tool.rulers"></span><kbd>⇧⌘R</kbd></button>
    <button class="panel-row magnet-follow-zoom" data-action="magnet-follow-zoom" data-icon="magnet" aria-pressed="true" hidden>
      <span data-i18n="view.magnetFollowZoom"></span><i class="row-switch"></i></button>
    <button class="panel-row" data-action="fit" data-icon="maximize"><span data-i18n="view.fit"></span><kbd>F</kbd></button>
  </section>

  <section class="panel popover flowchart-popover chrome" data-panel="flowchart-popover" hidden>
    <div class="panel-heading" data-i18n="flow.nodes"></div>
    <button class="panel-row" data-action="flow-tool:process" data-flow-tool="flow-rectangle"><span data-i18n="flow.rect"></span><kbd>⇧R</kbd></button>
    <button class="panel-row" data-action="flow-tool:decision" data-flow-tool="flow-diamond"><span data-i18n="flow.diamond"></span><kbd>⇧D</kbd></button>
    <button class="panel-row" data-action="flow-tool:terminator" data-flow-tool="flow-circle"><span data-i18n="flow.circle"></span><kbd>⇧O</kbd></button>
    <button class="panel-row" data-action="flow-tool:terminal" data-flow-tool="flow-ellipse"><span data-i18n="flow.ellipse"></span><kbd>⇧E</kbd></button>
    <div class="menu-separator"></div>
    <div class="panel-heading" data-i18n="flow.connectors"></div>
    <button class="panel-row" data-action="flow-tool:line" data-flow-tool="line"><span data-i18n="flow.line"></span><kbd>L</kbd></button>
    <button class="panel-row" data-action="flow-tool:arrow" data-flow-tool="arrow"><span data-i18n="flow.arrow"></span><kbd>A</kbd></button>
  </section>

  <section class="panel popover magnet-popover chrome" data-panel="magnet-popover" hidden>
    <div class="panel-heading" data-i18n="magnet.heading"></div>
    <div class="magnet-presets"></div>
    <p class="magnet-hint" data-i18n="magnet.hint"></p>
  </section>

  <footer class="bottombar">
    <div class="corner corner-left"></div>
    <div class="dock chrome" role="toolbar">
      <div class="dock-tools"></div>
      <button class="dock-button flowchart-button" data-action="flowchart" data-panel-button="flowchart-popover" data-dock-mark="flow-rectangle flow-diamond flow-circle flow-ellipse line" data-i18n-title="flow.nodes" data-i18n-shortcut="S" hidden></button>
      <button class="dock-button mindmap-button" data-action="mindmap" data-dock-mark="mindmap" data-i18n-title="mind.tool" hidden></button>
      <button class="dock-button magnet-button" data-action="magnets" data-panel-button="magnet-popover" data-dock-mark="magnet" data-i18n-title="magnet.tool" data-i18n-shortcut="M" hidden></button>
      <div class="dock-divider"></div>
      <button class="dock-button style-button" data-action="inspector" data-panel-button="inspector" data-i18n-title="tool.inspector" data-i18n-shortcut="⌘I">
        <span class="style-swatch"></span></button>
    </div>
    <div class="corner corner-right chrome">
      <button class="chrome-button" data-action="zoom-out" data-icon="zoom-out" data-i18n-title="tool.zoomOut" data-i18n-shortcut="⌘-"></button>
      <button class="zoom-readout" data-action="fit" data-i18n-title="view.fit">100%</button>
      <button class="chrome-button" data-action="zoom-in" data-icon="zoom-in" data-i18n-title="tool.zoomIn" data-i18n-shortcut="⌘="></button>
      <button class="chrome-button" data-action="view-menu" data-icon="layers" data-panel-button="view-popover" data-i18n-title="view.paperHeading"></button>
    </div>
  </footer>
</div>
<div class="overlay-layer">
  <div class="tab-menu sheet" role="menu" hidden></div>
  <div class="message-strip" role="status" aria-live="polite" hidden></div>
  <div class="dialog-layer"></div>
</div>`;

export interface Layout {
  root: HTMLElement;
  editor: HTMLElement;
  paper: HTMLElement;
  canvas: HTMLCanvasElement;
  startScreen: HTMLElement;
  tabStrip: HTMLElement;
  badge: HTMLElement;
  documentName: HTMLElement;
  documentStatus: HTMLElement;
  fileMenu: HTMLElement;
  fileMenuButton: HTMLButtonElement;
  tabMenu: HTMLElement;
  messageStrip: HTMLElement;
  dialogLayer: HTMLElement;
  dockTools: HTMLElement;
  styleSwatch: HTMLElement;
  zoomReadout: HTMLElement;
  inspectorBody: HTMLElement;
  sidebarBody: HTMLElement;
  paperChoices: HTMLElement;
  appearanceToggle: HTMLElement;
  magnetButton: HTMLElement;
  flowchartButton: HTMLElement;
  mindmapButton: HTMLElement;
  flowchartPopover: HTMLElement;
  magnetPresets: HTMLElement;
  magnetFollowZoom: HTMLElement;
}

export function buildLayout(root: HTMLElement): Layout {
  root.innerHTML = MARKUP;
  applyIcons(root, 16);
  const q = <T extends HTMLElement>(selector: string) => root.querySelector<T>(selector)!;
  return {
    root,
    editor: q('.editor'),
    paper: q('.paper'),
    canvas: q<HTMLCanvasElement>('canvas.drawing'),
    startScreen: q('.start-screen'),
    tabStrip: q('.tab-strip'),
    badge: q('.status-badge'),
    documentName: q('.document-name'),
    documentStatus: q('.document-status'),
    fileMenu: q('.file-menu'),
    fileMenuButton: q<HTMLButtonElement>('.file-menu-button'),
    tabMenu: q('.tab-menu'),
    messageStrip: q('.message-strip'),
    dialogLayer: q('.dialog-layer'),
    dockTools: q('.dock-tools'),
    styleSwatch: q('.style-swatch'),
    zoomReadout: q('.zoom-readout'),
    inspectorBody: q('.inspector-body'),
    sidebarBody: q('.sidebar-body'),
    paperChoices: q('.paper-choices'),
    appearanceToggle: q('.appearance-toggle'),
    magnetButton: q('.magnet-button'),
    flowchartButton: q('.flowchart-button'),
    mindmapButton: q('.mindmap-button'),
    flowchartPopover: q('.flowchart-popover'),
    magnetPresets: q('.magnet-presets'),
    magnetFollowZoom: q('.magnet-follow-zoom'),
  };
}
