import { t, type TranslationKey } from '../../shared/i18n';
import { CanvasEngine } from '../engine/canvas-engine';
import type { EditorShell } from './editor-shell';
import { placeInside } from './tab-strip';

export interface Item { action: string; key: TranslationKey; enabled?: () => boolean }
type Entry = Item | 'separator';

const hasClipboard = () => CanvasEngine.clipboard.hasContent;

const SELECTION_ITEMS: Entry[] = [
  { action: 'copy', key: 'tool.copy' },
  { action: 'duplicate', key: 'tool.duplicate' },
  { action: 'paste', key: 'tool.paste', enabled: hasClipboard },
  'separator',
  { action: 'front', key: 'tool.front' },
  { action: 'forward', key: 'tool.forward' },
  { action: 'backward', key: 'tool.backward' },
  { action: 'back', key: 'tool.back' },
  'separator',
  { action: 'copy-selection-png', key: 'tool.copySelection' },
  { action: 'export-selection-png', key: 'export.selectionPng' },
  { action: 'export-selection-transparent-png', key: 'export.selectionTransparent' },
  { action: 'export-selection-svg', key: 'export.selectionSvg' },
  'separator',
  { action: 'delete', key: 'history.remove' },
];

const CANVAS_ITEMS: Entry[] = [
  { action: 'paste', key: 'tool.paste', enabled: hasClipboard },
  { action: 'select-all', key: 'tool.selectAll' },
  'separator',
  { action: 'undo', key: 'tool.undo' },
  { action: 'redo', key: 'tool.redo' },
  'separator',
  { action: 'fit', key: 'view.fit' },
  { action: 'zoom-reset', key: 'tool.zoomReset' },
  { action: 'rulers', key: 'tool.rulers' },
  'separator',
  { action: 'copy-all-png', key: 'tool.copyCanvas' },
  { action: 'export-all-png', key: 'export.canvasPng' },
  { action: 'export-all-transparent-png', key: 'export.transparent-png' },
  { action: 'export-all-4x-png', key: 'export.large-png' },
  { action: 'export-all-svg', key: 'export.svg' },
];

/**
 * The canvas's right-click menu: the object under the pointer joins the
 * selection, then the selection's items or the canvas's. Items run through
 * the dispatcher; Up and Down move the focus with wrap-around.
 */
export class CanvasContextMenu {
  readonly element: HTMLElement;
  /** Items that lead the selection's menu (node and topic actions), decided when it opens. */
  selectionLead: () => Item[] = () => [];

  constructor(private readonly shell: EditorShell) {
    this.element = document.createElement('div');
    this.element.className = 'context-menu sheet';
    this.element.setAttribute('role', 'menu');
    this.element.hidden = true;
    shell.layout.root.querySelector('.overlay-layer')!.prepend(this.element);
    const signal = shell.lifetime.signal;
    // Capture: the canvas library stops the event at its own element, before it could bubble here.
    shell.layout.paper.addEventListener('contextmenu', (event) => this.openAt(event), { capture: true, signal });
    this.element.addEventListener('keydown', (event) => this.moveFocus(event), { signal });
    document.addEventListener('pointerdown', (event) => {
      if (!this.element.hidden && !this.element.contains(event.target as Node) && event.button !== 2) this.close();
    }, { capture: true, signal });
  }

  get open(): boolean { return !this.element.hidden; }

  close(): boolean {
    const wasOpen = this.open;
    this.element.hidden = true;
    return wasOpen;
  }

  private openAt(event: MouseEvent): void {
    event.preventDefault();
    const { shell } = this;
    if (!shell.booted || shell.guard.busy || shell.onLauncher) return;
    const engine = shell.engine;
    // Whatever the tool, the topmost object under the pointer.
    const point = engine.canvas.getScenePoint(event as unknown as PointerEvent);
    const hit = [...engine.canvas.getObjects()].reverse().find((object) => object.visible && object.containsPoint(point));
    if (hit && !engine.selectedObjects().includes(hit)) {
      engine.setTool('select');
      engine.select([hit]);
      shell.renderDock();
    }
    const lead = engine.selectedObjects().length > 0 ? this.selectionLead() : [];
    const entries: Entry[] = engine.selectedObjects().length > 0
      ? [...lead, ...(lead.length > 0 ? ['separator' as const] : []), ...SELECTION_ITEMS] : CANVAS_ITEMS;
    this.element.replaceChildren(...entries.map((entry) => {
      if (entry === 'separator') {
        const line = document.createElement('div');
        line.className = 'menu-separator';
        return line;
      }
      const button = document.createElement('button');
      button.setAttribute('role', 'menuitem');
      button.dataset.menuAction = entry.action;
      button.textContent = t(entry.key);
      button.disabled = entry.enabled ? !entry.enabled() : false;
      button.addEventListener('click', () => {
        this.close();
        void shell.dispatcher.run(entry.action);
      });
      return button;
    }));
    this.element.hidden = false;
    placeInside(this.element, event.clientX, event.clientY, 10);
    this.items()[0]?.focus();
  }

  private items(): HTMLButtonElement[] {
    return [...this.element.querySelectorAll<HTMLButtonElement>('button:not(:disabled)')];
  }

  private moveFocus(event: KeyboardEvent): void {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    event.stopPropagation();
    const items = this.items();
    const index = items.indexOf(document.activeElement as HTMLButtonElement);
    items[(index + (event.key === 'ArrowDown' ? 1 : -1) + items.length) % items.length]?.focus();
  }
}
