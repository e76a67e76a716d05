import {
  TRAIL_LIFETIME_MS, TRAIL_MERGE_PX, drawPointerState, isLaserColor, type LaserColorId,
} from '../../shared/present/pointer-drawing';
import type { OverlayMode, PointerState, TrailPoint } from '../../shared/present/scene-types';

export const LASER_COLOR_KEY = 'quillmark:laser-color';
const RADIUS_MIN = 60;
const RADIUS_MAX = 280;

/** Adds a trail point: equal points are dropped, a point close to the last two replaces the last. */
export function addTrailPoint(trail: TrailPoint[], point: TrailPoint): void {
  const last = trail[trail.length - 1];
  if (last && last.x === point.x && last.y === point.y) return;
  const before = trail[trail.length - 2];
  if (last && before && Math.hypot(last.x - before.x, last.y - before.y) < TRAIL_MERGE_PX) trail[trail.length - 1] = point;
  else trail.push(point);
}

/**
 * The presenter's laser pointer and spotlight: a canvas over the editor's
 * paper that takes the pointer while on. Each drawn frame is a new
 * `PointerState`, which the owner forwards to the audience.
 */
export class PresenterOverlay {
  readonly canvas: HTMLCanvasElement;
  private current: OverlayMode = 'off';
  private color: LaserColorId = 'sky';
  private trail: TrailPoint[] = [];
  private pointer: { x: number; y: number } | null = null;
  private radius = 120;
  private rendered: PointerState | null = null;
  private width = 1;
  private height = 1;
  private frame = 0;
  private readonly modeListeners = new Set<(mode: OverlayMode) => void>();
  private readonly colorListeners = new Set<(color: LaserColorId) => void>();
  private readonly resizeObserver: ResizeObserver;
  private readonly abort = new AbortController();

  constructor(
    private readonly paper: HTMLElement,
    /** Called after every drawn frame and when switched off. */
    private readonly drawn: () => void,
    /** Lets recorded frames include the overlay while it is on. */
    private readonly register: (canvas: HTMLCanvasElement | null) => void,
    private readonly now: () => number = () => performance.now(),
  ) {
    this.canvas = document.createElement('canvas');
    this.canvas.className = 'presenter-overlay';
    this.canvas.hidden = true;
    paper.append(this.canvas);
    const signal = this.abort.signal;
    this.canvas.addEventListener('pointermove', (e) => this.moved(e), { signal });
    this.canvas.addEventListener('pointerdown', (e) => this.moved(e), { signal });
    this.canvas.addEventListener('pointerleave', () => {
      this.pointer = null;
      this.requestFrame();
    }, { signal });
    this.canvas.addEventListener('wheel', (e) => this.wheel(e), { signal, passive: false });
    this.resizeObserver = new ResizeObserver(() => {
      if (this.current !== 'off') this.measure();
    });
    this.resizeObserver.observe(paper);
    try {
      const stored = localStorage.getItem(LASER_COLOR_KEY);
      if (isLaserColor(stored)) this.color = stored;
    } catch {
      // No storage: the default colour.
    }
  }

  get mode(): OverlayMode { return this.current; }
  get laserColor(): LaserColorId { return this.color; }
  get renderedState(): PointerState | null { return this.rendered; }
  get spotlightRadius(): number { return this.radius; }

  setMode(mode: OverlayMode): void {
    if (mode === this.current) return;
    this.current = mode;
    this.trail = [];
    const on = mode !== 'off';
    this.canvas.hidden = !on;
    this.canvas.style.pointerEvents = on ? 'auto' : 'none';
    this.canvas.style.cursor = on ? 'none' : 'default';
    if (on) {
      this.register(this.canvas);
      this.measure();
    } else {
      if (this.frame) cancelAnimationFrame(this.frame);
      this.frame = 0;
      this.rendered = null;
      this.pointer = null;
      this.register(null);
      this.canvas.getContext('2d')?.clearRect(0, 0, this.canvas.width, this.canvas.height);
      this.drawn();
    }
    for (const listener of [...this.modeListeners]) listener(mode);
  }

  /** The same mode again switches off. */
  toggle(mode: Exclude<OverlayMode, 'off'>): void {
    this.setMode(this.current === mode ? 'off' : mode);
  }

  setLaserColor(color: LaserColorId): void {
    if (!isLaserColor(color)) return;
    this.color = color;
    try {
      localStorage.setItem(LASER_COLOR_KEY, color);
    } catch {
      // Not kept across restarts without storage.
    }
    for (const listener of [...this.colorListeners]) listener(color);
    this.requestFrame();
  }

  onModeChange(listener: (mode: OverlayMode) => void): () => void {
    this.modeListeners.add(listener);
    listener(this.current);
    return () => this.modeListeners.delete(listener);
  }

  onColorChange(listener: (color: LaserColorId) => void): () => void {
    this.colorListeners.add(listener);
    listener(this.color);
    return () => this.colorListeners.delete(listener);
  }

  dispose(): void {
    this.setMode('off');
    this.abort.abort();
    this.resizeObserver.disconnect();
    this.canvas.remove();
  }

  private measure(): void {
    this.width = Math.max(1, this.paper.clientWidth);
    this.height = Math.max(1, this.paper.clientHeight);
    const ratio = Math.min(2, Math.max(1, window.devicePixelRatio || 1));
    this.canvas.width = Math.round(this.width * ratio);
    this.canvas.height = Math.round(this.height * ratio);
    this.requestFrame();
  }

  private moved(event: PointerEvent): void {
    if (this.current === 'off') return;
    const events = event.getCoalescedEvents?.() ?? [];
    const moves = events.length > 0 ? events : [event];
    const box = this.canvas.getBoundingClientRect();
    if (this.current === 'laser' && this.pointer === null) this.trail = [];
    const now = this.now();
    const lastStamp = moves[moves.length - 1].timeStamp;
    for (const move of moves) {
      this.pointer = { x: move.clientX - box.left, y: move.clientY - box.top };
      if (this.current !== 'laser') continue;
      const previous = this.trail[this.trail.length - 1]?.t ?? -Infinity;
      addTrailPoint(this.trail, { ...this.pointer, t: Math.max(previous, now - (lastStamp - move.timeStamp)) });
    }
    this.requestFrame();
  }

  private wheel(event: WheelEvent): void {
    event.preventDefault();
    if (this.current !== 'spotlight') return;
    this.radius = Math.min(RADIUS_MAX, Math.max(RADIUS_MIN, this.radius - 0.15 * event.deltaY));
    this.requestFrame();
  }

  private requestFrame(): void {
    if (this.current === 'off' || this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.drawFrame();
    });
  }

  private drawFrame(): void {
    if (this.current === 'off') return;
    const now = this.now();
    this.trail = this.trail.filter((p) => now - p.t <= TRAIL_LIFETIME_MS);
    const state: PointerState = {
      mode: this.current, color: this.color, pointer: this.pointer && { ...this.pointer }, radius: this.radius,
      trail: this.trail.map((p) => ({ ...p })), now,
    };
    this.rendered = state;
    const ctx = this.canvas.getContext('2d');
    if (ctx) {
      ctx.setTransform(this.canvas.width / this.width, 0, 0, this.canvas.height / this.height, 0, 0);
      drawPointerState(ctx, this.width, this.height, state);
    }
    this.drawn();
    const fading = this.trail.length > 0;
    const cycling = this.pointer !== null && this.color === 'rainbow';
    if (this.current === 'laser' && (fading || cycling)) this.requestFrame();
  }
}
