import { placeInside } from './tab-strip';

export const PANELS = ['library', 'inspector', 'view-popover', 'flowchart-popover', 'magnet-popover', 'show-dialog'] as const;
export type PanelName = (typeof PANELS)[number];

const EDGE = 14;

/**
 * The floating panels, of which at most one is open. A press outside the open
 * panel and its button closes it (the pinned sidebar stays); right presses
 * and Ctrl+left presses are not outside presses.
 */
export class Panels {
  private current: PanelName | null = null;
  private readonly builders = new Map<PanelName, () => void>();
  pinnedSidebar = false;

  constructor(private readonly root: HTMLElement, private readonly beforeOpen: () => void, signal: AbortSignal) {
    root.ownerDocument.addEventListener('pointerdown', (event) => this.outsidePress(event), { capture: true, signal });
  }

  get open(): PanelName | null { return this.current; }

  private panel(name: PanelName): HTMLElement | null {
    return this.root.querySelector<HTMLElement>(`[data-panel="${name}"]`);
  }

  private button(name: PanelName): HTMLElement | null {
    return this.root.querySelector<HTMLElement>(`[data-panel-button="${name}"]`);
  }

  toggle(name: PanelName): void {
    if (this.current === name) this.close();
    else this.show(name);
  }

  /** Builds a panel's contents when it first opens, which keeps them out of start-up. */
  buildOnFirstShow(name: PanelName, build: () => void): void {
    this.builders.set(name, build);
  }

  show(name: PanelName): void {
    const panel = this.panel(name);
    if (!panel) return;
    const build = this.builders.get(name);
    this.builders.delete(name);
    build?.();
    this.beforeOpen();
    this.close(false);
    this.current = name;
    panel.hidden = false;
    this.button(name)?.setAttribute('aria-pressed', 'true');
    this.position(name, panel);
    const first = panel.querySelector<HTMLElement>('[aria-pressed="true"].swatch, button:not(:disabled), input, select');
    first?.focus({ preventScroll: true });
  }

  /** Closes the open panel; returns focus to its button when asked. */
  close(returnFocus = false): void {
    const name = this.current;
    if (!name) return;
    this.current = null;
    const panel = this.panel(name);
    if (panel) panel.hidden = true;
    const button = this.button(name);
    button?.setAttribute('aria-pressed', 'false');
    if (returnFocus) button?.focus();
  }

  /** Closes the open panel unless it is the pinned sidebar. */
  closeUnpinned(): void {
    if (this.current === 'library' && this.pinnedSidebar) return;
    this.close();
  }

  private position(name: PanelName, panel: HTMLElement): void {
    if (name === 'library') return;
    const anchor = name === 'inspector' ? this.root.querySelector<HTMLElement>('.dock') : this.button(name);
    if (!anchor) return;
    const a = anchor.getBoundingClientRect();
    const { offsetWidth: width, offsetHeight: height } = panel;
    // The inspector lines up with the dock's right end; popovers centre over their button;
    // the presentation popover hangs below the top bar, its right edge at its button's.
    const below = name === 'show-dialog';
    const x = name === 'inspector' || below ? a.right - width : a.left + a.width / 2 - width / 2;
    const y = below ? a.bottom + 8 : a.top - height - 10;
    panel.style.right = 'auto';
    panel.style.bottom = 'auto';
    placeInside(panel, x, y, EDGE);
  }

  private outsidePress(event: PointerEvent): void {
    const name = this.current;
    if (!name || event.button === 2 || (event.button === 0 && event.ctrlKey)) return;
    if (name === 'library' && this.pinnedSidebar) return;
    const target = event.target as Node | null;
    const panel = this.panel(name);
    const button = this.button(name);
    if (target && (panel?.contains(target) || button?.contains(target))) return;
    if (target instanceof Element && target.closest('.dialog-layer, .tab-menu')) return;
    this.close();
    // A press on the canvas that only closed the panel does nothing else.
    if (target instanceof Element && target.closest('.paper')) {
      event.stopPropagation();
      event.preventDefault();
    }
  }
}
