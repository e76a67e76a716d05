import { ActiveSelection, Canvas, type FabricObject } from 'fabric';
import { changeClock, changedAt, stampPropertyChanges } from './change-stamps';
import { drawnView, sameDrawnView, type DrawnView } from './drawn-view';

/**
 * While objects are moved, scaled or rotated, every frame would redraw the
 * whole drawing though only the moving objects change. The objects between
 * them keep still, so they are drawn once into bitmaps at the current view,
 * and each frame draws those bitmaps and the moving objects in stacking
 * order: the picture of a full render for the cost of the moving objects.
 *
 * The bitmaps are drawn again whenever they could be stale: the view, size
 * or object list changed, or an object kept in one had a property set (it
 * then joins the moving objects: a connector re-routed by the drag). Outside
 * a transform every frame is a full render.
 */

/** Runs shorter than this are drawn with the moving objects: a bitmap costs a full-canvas copy per frame. */
const MIN_CACHED_RUN = 8;
/** At most this many bitmaps per frame, the longest runs first. */
const MAX_BITMAPS = 4;
/** A drag that had to redraw its bitmaps this often stops keeping them. */
const MAX_CAPTURES = 24;

/** Something the library's render loop can draw in a stacking slot. */
type FrameItem = Pick<FabricObject, 'render'>;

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
  _objectsToRender?: FabricObject[];
  _currentTransform: { target: FabricObject } | null;
  hasLostContext: boolean;
  destroyed?: boolean;
}

export interface DragLayersOptions {
  /** The render to use when no layered frame applies. */
  fullRender: () => void;
  /** Objects that move along with the moved ones (bound connectors and their labels). */
  companions?: (moving: FabricObject[]) => FabricObject[];
  /** After each layered frame (the scene was drawn outside the full render). */
  drewLayered?: () => void;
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

export class DragLayers {
  private capture: Capture | null = null;
  /** The transform the moving set belongs to. */
  private transform: unknown = null;
  private moving = new Set<FabricObject>();
  private captures = 0;

  constructor(private readonly canvas: Canvas, private readonly options: DragLayersOptions) {
    stampPropertyChanges();
    canvas.renderAll = () => this.render();
  }

  /** Lets the bitmaps go. */
  dispose(): void {
    this.capture = null;
    this.moving.clear();
    this.transform = null;
  }

  private get internals(): CanvasInternals {
    return this.canvas as unknown as CanvasInternals;
  }

  private render(): void {
    const items = this.frameItems();
    if (!items) {
      this.options.fullRender();
      return;
    }
    const internals = this.internals;
    internals._objectsToRender = items as FabricObject[];
    try {
      Canvas.prototype.renderAll.call(this.canvas);
    } finally {
      internals._objectsToRender = undefined;
    }
    this.options.drewLayered?.();
  }

  /** What this frame draws from bitmaps and live objects, or null for a full render. */
  private frameItems(): FrameItem[] | null {
    const canvas = this.canvas;
    const internals = this.internals;
    const transform = internals._currentTransform;
    if (transform !== this.transform) this.startTransform(transform);
    if (!transform || this.captures > MAX_CAPTURES) return this.drop();
    if (canvas.isDrawingMode || internals.destroyed || internals.hasLostContext) return this.drop();
    if (canvas.clipPath || canvas.backgroundColor || canvas.backgroundImage || canvas.overlayColor || canvas.overlayImage) return this.drop();
    const capture = this.capture;
    if (capture && this.stillShows(capture)) return capture.items;
    this.captures += 1;
    if (this.captures > MAX_CAPTURES) return this.drop();
    this.capture = this.take();
    return this.capture.items;
  }

  private drop(): null {
    this.capture = null;
    return null;
  }

  /** A new transform: the objects it moves and those that go with them. */
  private startTransform(transform: CanvasInternals['_currentTransform']): void {
    this.transform = transform;
    this.capture = null;
    this.captures = 0;
    this.moving = new Set();
    if (!transform) return;
    const target = transform.target;
    const moved = target instanceof ActiveSelection ? target.getObjects() : [target];
    const onCanvas = new Set(this.internals._objects);
    const topLevel = (object: FabricObject): FabricObject | null => {
      for (let o: FabricObject | undefined = object; o; o = (o.parent ?? o.group) as FabricObject | undefined) {
        if (onCanvas.has(o)) return o;
      }
      return null;
    };
    const own = moved.map(topLevel).filter((o): o is FabricObject => o !== null);
    for (const object of [...own, ...(this.options.companions?.(own) ?? [])]) this.moving.add(object);
  }

  /** Whether the bitmaps still show their objects as they are, at this view; objects kept in them that changed join the moving ones. */
  private stillShows(capture: Capture): boolean {
    const canvas = this.canvas;
    if (!sameDrawnView(canvas, capture.view)) return false;
    const objects = this.internals._objects;
    if (objects.length !== capture.objects.length) return false;
    for (let i = 0; i < objects.length; i++) if (objects[i] !== capture.objects[i]) return false;
    let still = true;
    for (const object of capture.cached) {
      if (changedAt(object) > capture.clock) {
        this.moving.add(object);
        still = false;
      }
    }
    return still;
  }

  /** Draws the still runs into bitmaps at the current view. */
  private take(): Capture {
    const canvas = this.canvas;
    const objects = this.internals._objects.slice();
    // Runs of still objects between the live ones, in stacking order.
    const slots: (FabricObject | FabricObject[])[] = [];
    let run: FabricObject[] = [];
    for (const object of objects) {
      // Nothing below the first live object is drawn over: an eraser there can stay in the bottom bitmap.
      const live = this.moving.has(object) || (slots.length > 0 && composites(object));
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
