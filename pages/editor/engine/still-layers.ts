import type { FabricObject, StaticCanvas } from 'fabric';
import { changeClock, changedAt, stampPropertyChanges } from './change-stamps';
import { drawnView, sameDrawnView, type DrawnView } from './drawn-view';

/**
 * Frames of a canvas on which only a few objects keep changing: the runs of
 * still objects between the live ones are drawn once into bitmaps at the
 * current view, and each frame draws those bitmaps and the live objects in
 * stacking order — the picture of a full render for the cost of the live
 * objects.
 *
 * The bitmaps are drawn again whenever they could be stale: the view, size
 * or object list changed, or an object kept in one had a property set (it
 * then joins the live objects). The owner says which objects are live and
 * draws the items; a null frame means a full render.
 */

/** Runs shorter than this are drawn live: a bitmap costs a full-canvas copy per frame. */
const MIN_CACHED_RUN = 8;
/** At most this many bitmaps per frame, the longest runs first. */
const MAX_BITMAPS = 4;
/** A live set whose bitmaps had to be redrawn this often stops keeping them. */
const MAX_CAPTURES = 24;

/** Something the library's render loop can draw in a stacking slot. */
export type FrameItem = Pick<FabricObject, 'render'>;

interface Capture {
  objects: FabricObject[];
  clock: number;
  view: DrawnView;
  /** What each frame draws, bottom up. */
  items: FrameItem[];
  /** Objects drawn into a bitmap. */
  cached: FabricObject[];
}

/** The library's canvas internals this module reads (not in its public typings). */
interface CanvasInternals {
  _objects: FabricObject[];
  destroyed?: boolean;
}

/** An object whose drawing changes what lies below it (an eraser): it cannot be composited from a bitmap. */
function composites(object: FabricObject): boolean {
  if (object.globalCompositeOperation && object.globalCompositeOperation !== 'source-over') return true;
  const children = (object as FabricObject & { _objects?: FabricObject[] })._objects;
  return !!children && children.some(composites);
}

function bitmapItem(bitmap: HTMLCanvasElement): FrameItem {
  return {
    render(ctx: CanvasRenderingContext2D) {
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(bitmap, 0, 0);
      ctx.restore();
    },
  };
}

export class StillLayers {
  private capture: Capture | null = null;
  private liveSet = new Set<FabricObject>();
  private captures = 0;

  constructor(private readonly canvas: StaticCanvas) {
    stampPropertyChanges();
  }

  /** The objects drawn live, including still ones that changed since their bitmap was drawn. */
  get live(): ReadonlySet<FabricObject> {
    return this.liveSet;
  }

  /** A new set of live objects: the next frame draws the bitmaps anew. */
  reset(live: Iterable<FabricObject> = []): void {
    this.liveSet = new Set(live);
    this.capture = null;
    this.captures = 0;
  }

  /** Lets the bitmaps go; the live set stays. */
  drop(): null {
    this.capture = null;
    return null;
  }

  /** What this frame draws from bitmaps and live objects, or null for a full render. */
  frameItems(): FrameItem[] | null {
    const canvas = this.canvas;
    const internals = canvas as unknown as CanvasInternals;
    if (this.liveSet.size === 0 || this.captures > MAX_CAPTURES) return this.drop();
    if (internals.destroyed) return this.drop();
    if (canvas.clipPath || canvas.backgroundColor || canvas.backgroundImage || canvas.overlayColor || canvas.overlayImage) return this.drop();
    const capture = this.capture;
    if (capture && this.stillShows(capture)) return capture.items;
    this.captures += 1;
    if (this.captures > MAX_CAPTURES) return this.drop();
    this.capture = this.take();
    return this.capture.items;
  }

  /** Whether the bitmaps still show their objects as they are, at this view; objects kept in them that changed turn live. */
  private stillShows(capture: Capture): boolean {
    const canvas = this.canvas;
    if (!sameDrawnView(canvas, capture.view)) return false;
    const objects = (canvas as unknown as CanvasInternals)._objects;
    if (objects.length !== capture.objects.length) return false;
    for (let i = 0; i < objects.length; i++) if (objects[i] !== capture.objects[i]) return false;
    let still = true;
    for (const object of capture.cached) {
      if (changedAt(object) > capture.clock) {
        this.liveSet.add(object);
        still = false;
      }
    }
    return still;
  }

  /** Draws the still runs into bitmaps at the current view. */
  private take(): Capture {
    const canvas = this.canvas;
    const objects = (canvas as unknown as CanvasInternals)._objects.slice();
    // Runs of still objects between the live ones, in stacking order.
    const slots: (FabricObject | FabricObject[])[] = [];
    let run: FabricObject[] = [];
    for (const object of objects) {
      // Nothing below the first live object is drawn over: an eraser there can stay in the bottom bitmap.
      const live = this.liveSet.has(object) || (slots.length > 0 && composites(object));
      if (!live) {
        run.push(object);
        continue;
      }
      if (run.length > 0) slots.push(run);
      slots.push(object);
      run = [];
    }
    if (run.length > 0) slots.push(run);
    const runs = slots.filter((s): s is FabricObject[] => Array.isArray(s) && s.length >= MIN_CACHED_RUN);
    const cachedRuns = new Set(runs.sort((a, b) => b.length - a.length).slice(0, MAX_BITMAPS));

    canvas.calcViewportBoundaries();
    const items: FrameItem[] = [];
    const cached: FabricObject[] = [];
    for (const slot of slots) {
      if (!Array.isArray(slot)) items.push(slot);
      else if (!cachedRuns.has(slot)) items.push(...slot);
      else {
        items.push(bitmapItem(this.drawRun(slot)));
        cached.push(...slot);
      }
    }
    return {
      objects,
      clock: changeClock(),
      view: drawnView(canvas),
      items,
      cached,
    };
  }

  /** The run as the full render would draw it on a clear canvas. */
  private drawRun(run: FabricObject[]): HTMLCanvasElement {
    const canvas = this.canvas;
    const source = canvas.lowerCanvasEl;
    const bitmap = document.createElement('canvas');
    bitmap.width = source.width;
    bitmap.height = source.height;
    const ctx = bitmap.getContext('2d')!;
    const r = canvas.getRetinaScaling();
    const v = canvas.viewportTransform;
    ctx.imageSmoothingEnabled = canvas.imageSmoothingEnabled;
    ctx.setTransform(r * v[0], r * v[1], r * v[2], r * v[3], r * v[4], r * v[5]);
    for (const object of run) object.render(ctx);
    return bitmap;
  }
}
