import { touchView, wheelView, type TouchPair, type View } from './view-math';

/** What the input needs from the engine; kept narrow so it can be driven alone. */
export interface ViewInputTarget {
  readonly element: HTMLElement;
  readonly canvasHeight: number;
  readonly view: View;
  readonly toolName: string;
  /** `completed` is false for the intermediate steps of a drag or pinch. */
  setView(view: View, completed: boolean): void;
  /** Text editing, dialogs or a duplicate-drag keep Space for themselves. */
  spaceBlocked(): boolean;
  setCursorOverride(cursor: string | null): void;
  /** A second finger came down: abandon any drawing in progress. */
  cancelToolAction(): void;
}

function editableFocus(): boolean {
  const el = document.activeElement as HTMLElement | null;
  if (!el) return false;
  return el.isContentEditable || ['INPUT', 'SELECT', 'TEXTAREA'].includes(el.tagName);
}

/** Wheel, Space/middle-button/pan-tool dragging and two-finger touch. */
export class ViewInput {
  private spaceHeld = false;
  private drag: { pointerId: number; x: number; y: number } | null = null;
  private touches = new Map<number, { x: number; y: number }>();
  private gesture = false;
  private readonly abort = new AbortController();

  constructor(private readonly target: ViewInputTarget) {
    const options = { signal: this.abort.signal };
    const capture = { signal: this.abort.signal, capture: true };
    const el = target.element;
    el.addEventListener('wheel', (e) => this.onWheel(e), { signal: this.abort.signal, passive: false });
    el.addEventListener('pointerdown', (e) => this.onPointerDown(e), capture);
    el.addEventListener('pointermove', (e) => this.onPointerMove(e), capture);
    el.addEventListener('pointerup', (e) => this.onPointerUp(e), capture);
    el.addEventListener('pointercancel', (e) => this.onPointerUp(e), capture);
    // A middle click must not paste or scroll.
    el.addEventListener('auxclick', (e) => e.preventDefault(), options);
    window.addEventListener('keydown', (e) => this.onKey(e, true), options);
    window.addEventListener('keyup', (e) => this.onKey(e, false), options);
    window.addEventListener('blur', () => this.cancel(), options);
  }

  get panning(): boolean { return this.drag !== null; }

  dispose(): void {
    this.abort.abort();
  }

  /** Ends panning, gestures and a held Space. */
  cancel(): void {
    const wasDragging = this.drag !== null;
    this.drag = null;
    this.touches.clear();
    this.gesture = false;
    this.spaceHeld = false;
    this.target.setCursorOverride(null);
    if (wasDragging) this.target.setView(this.target.view, true);
  }

  private grabCursor(): void {
    if (this.drag) this.target.setCursorOverride('grabbing');
    else if (this.spaceHeld || this.target.toolName === 'pan') this.target.setCursorOverride('grab');
    else this.target.setCursorOverride(null);
  }

  private onWheel(e: WheelEvent): void {
    e.preventDefault();
    const rect = this.target.element.getBoundingClientRect();
    const view = wheelView(this.target.view, {
      deltaX: e.deltaX, deltaY: e.deltaY, deltaMode: e.deltaMode, ctrlKey: e.ctrlKey,
      x: e.clientX - rect.left, y: e.clientY - rect.top,
    }, this.target.canvasHeight);
    this.target.setView(view, true);
  }

  private onKey(e: KeyboardEvent, down: boolean): void {
    if (e.code !== 'Space' && e.key !== ' ') return;
    if (down) {
      if (this.spaceHeld) { e.preventDefault(); return; }
      if (editableFocus() || this.target.spaceBlocked()) return;
      this.spaceHeld = true;
      e.preventDefault();
    } else {
      this.spaceHeld = false;
    }
    this.grabCursor();
  }

  private onPointerDown(e: PointerEvent): void {
    if (e.pointerType === 'touch') {
      this.touches.set(e.pointerId, { x: e.clientX, y: e.clientY });
      if (this.touches.size >= 2) {
        if (!this.gesture) this.target.cancelToolAction();
        this.gesture = true;
        e.stopPropagation();
        e.preventDefault();
      }
      return;
    }
    const panStart = e.button === 1 || (e.button === 0 && (this.spaceHeld || this.target.toolName === 'pan'));
    if (!panStart) return;
    e.stopPropagation();
    e.preventDefault();
    this.drag = { pointerId: e.pointerId, x: e.clientX, y: e.clientY };
    try { this.target.element.setPointerCapture(e.pointerId); } catch { /* pointer already gone */ }
    this.grabCursor();
  }

  private onPointerMove(e: PointerEvent): void {
    if (e.pointerType === 'touch' && this.touches.has(e.pointerId)) {
      const pair = this.firstTwo();
      this.touches.set(e.pointerId, { x: e.clientX, y: e.clientY });
      if (this.gesture && pair) {
        e.stopPropagation();
        this.target.setView(touchView(this.target.view, pair, this.firstTwo()!), false);
      }
      return;
    }
    if (!this.drag || e.pointerId !== this.drag.pointerId) return;
    e.stopPropagation();
    const view = this.target.view;
    const dx = e.clientX - this.drag.x;
    const dy = e.clientY - this.drag.y;
    this.drag.x = e.clientX;
    this.drag.y = e.clientY;
    this.target.setView({ zoom: view.zoom, x: view.x + dx, y: view.y + dy }, false);
  }

  private onPointerUp(e: PointerEvent): void {
    if (e.pointerType === 'touch' && this.touches.has(e.pointerId)) {
      this.touches.delete(e.pointerId);
      if (this.gesture) e.stopPropagation();
      if (this.gesture && this.touches.size === 0) {
        this.gesture = false;
        this.target.setView(this.target.view, true);
      }
      return;
    }
    if (!this.drag || e.pointerId !== this.drag.pointerId) return;
    e.stopPropagation();
    this.drag = null;
    this.grabCursor();
    this.target.setView(this.target.view, true);
  }

  private firstTwo(): TouchPair | null {
    const [a, b] = [...this.touches.values()];
    return a && b ? { a: { ...a }, b: { ...b } } : null;
  }
}
