import type { StaticCanvas } from 'fabric';
import type { View } from './view-math';

/** Drawings at least this large pan and zoom over a bitmap. */
export const PREVIEW_MIN_OBJECTS = 500;
/** How long after the last wheel or zoom step the full redraw waits. */
export const SETTLE_DELAY_MS = 120;

/**
 * Keeps a bitmap of the scene as last drawn and shows it moved and scaled
 * while the view changes, so a large drawing pans at bitmap speed; the
 * caller redraws for real once the view settles.
 */
export class ViewPreview {
  private bitmap: HTMLCanvasElement | null = null;
  private from: View | null = null;

  constructor(private readonly canvas: StaticCanvas) {}

  get active(): boolean { return this.bitmap !== null; }

  /** Captures what the canvas shows for `view`; flushes a pending redraw first so the two agree. */
  begin(view: View): void {
    if ((this.canvas as unknown as { nextRenderHandle: number }).nextRenderHandle) {
      this.canvas.cancelRequestedRender();
      this.canvas.renderAll();
    }
    const source = this.canvas.lowerCanvasEl;
    const bitmap = document.createElement('canvas');
    bitmap.width = source.width;
    bitmap.height = source.height;
    bitmap.getContext('2d')!.drawImage(source, 0, 0);
    this.bitmap = bitmap;
    this.from = view;
  }

  draw(view: View): void {
    if (!this.bitmap || !this.from) return;
    const ctx = this.canvas.getContext();
    const ratio = this.canvas.getRetinaScaling();
    const s = view.zoom / this.from.zoom;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    ctx.setTransform(s, 0, 0, s, ratio * (view.x - s * this.from.x), ratio * (view.y - s * this.from.y));
    ctx.drawImage(this.bitmap, 0, 0);
    ctx.restore();
  }

  end(): void {
    this.bitmap = null;
    this.from = null;
  }
}
