import { RULER_SIZE, rulerTicks } from './ruler-ticks';
import type { View } from './view-math';

export const RULER_FONT = '9px ui-monospace, SFMono-Regular, Menlo, monospace';

export interface RulerColors { text: string; tick: string }

/** The theme's ruler colours, from the page's custom properties when set. */
export function rulerColors(element: Element): RulerColors {
  const style = getComputedStyle(element);
  return {
    text: style.getPropertyValue('--ruler-text').trim() || '#6b6b70',
    tick: style.getPropertyValue('--ruler-tick').trim() || 'rgba(24,24,27,0.2)',
  };
}

/**
 * Draws one strip at device resolution. `offset` is the strip's own distance
 * from the paper's edge along its axis (the corner it leaves free).
 */
export function drawRuler(canvas: HTMLCanvasElement, axis: 'x' | 'y', view: View, offset: number, colors: RulerColors): void {
  const ratio = window.devicePixelRatio || 1;
  const length = axis === 'x' ? canvas.clientWidth : canvas.clientHeight;
  const wide = Math.round(length * ratio);
  const thick = Math.round(RULER_SIZE * ratio);
  const [w, h] = axis === 'x' ? [wide, thick] : [thick, wide];
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  const ctx = canvas.getContext('2d')!;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, h);
  ctx.font = RULER_FONT;
  ctx.lineWidth = 1;
  ctx.strokeStyle = colors.tick;
  ctx.fillStyle = colors.text;
  const origin = (axis === 'x' ? view.x : view.y) - offset;
  ctx.beginPath();
  const labels: { at: number; text: string }[] = [];
  for (const tick of rulerTicks(view.zoom, origin, length)) {
    const at = Math.round(tick.at) + 0.5;
    const size = tick.major ? 6 : 3;
    if (axis === 'x') { ctx.moveTo(at, RULER_SIZE); ctx.lineTo(at, RULER_SIZE - size); }
    else { ctx.moveTo(RULER_SIZE, at); ctx.lineTo(RULER_SIZE - size, at); }
    if (tick.major) labels.push({ at, text: String(tick.value) });
  }
  ctx.stroke();
  ctx.textBaseline = 'top';
  for (const { at, text } of labels) {
    if (axis === 'x') ctx.fillText(text, at + 3, 7);
    else {
      ctx.save();
      ctx.translate(7, at - 3);
      ctx.rotate(-Math.PI / 2);
      ctx.fillText(text, 0, 0);
      ctx.restore();
    }
  }
}

/**
 * The two ruler strips and their corner mark, laid over the top and left
 * edges of the paper element; redrawn on every view, paper or appearance
 * announcement and on resize while shown.
 */
export class RulerStrips {
  private readonly horizontal = document.createElement('canvas');
  private readonly vertical = document.createElement('canvas');
  private readonly corner = document.createElement('div');
  private readonly abort = new AbortController();
  private shown = false;

  constructor(private readonly container: HTMLElement, private readonly view: () => View) {
    this.horizontal.className = 'ruler ruler-x';
    this.vertical.className = 'ruler ruler-y';
    this.corner.className = 'ruler-origin';
    this.corner.textContent = '⌖';
    const redraw = () => this.draw();
    for (const name of ['driftpad:view', 'driftpad:background', 'driftpad:palette', 'resize']) {
      window.addEventListener(name, redraw, { signal: this.abort.signal });
    }
  }

  get visible(): boolean { return this.shown; }

  setVisible(visible: boolean): void {
    this.shown = visible;
    if (visible) {
      this.container.append(this.horizontal, this.vertical, this.corner);
      this.draw();
    } else {
      this.horizontal.remove();
      this.vertical.remove();
      this.corner.remove();
    }
  }

  draw(): void {
    if (!this.shown) return;
    const colors = rulerColors(this.container);
    // The horizontal strip starts after the corner; the vertical one below it.
    drawRuler(this.horizontal, 'x', this.view(), RULER_SIZE, colors);
    drawRuler(this.vertical, 'y', this.view(), RULER_SIZE, colors);
  }

  dispose(): void {
    this.abort.abort();
    this.setVisible(false);
  }
}
