import { ActiveSelection, Canvas, type FabricObject } from 'fabric';
import { StillLayers } from './still-layers';

/**
 * While objects are moved, scaled or rotated, every frame would redraw the
 * whole drawing though only the moving objects change. Frames of a transform
 * draw the still objects from bitmaps (StillLayers) and the moving ones live;
 * an object whose property is set during the drag (a connector re-routed by
 * it) is drawn live from then on. Outside a transform every frame is a full
 * render.
 */

/** The library's canvas internals this module reads (not in its public typings). */
interface CanvasInternals {
  _objects: FabricObject[];
  _objectsToRender?: FabricObject[];
  _currentTransform: { target: FabricObject } | null;
  /** The top layer must be drawn again: the library's own render does that. */
  hasLostContext: boolean;
}

export interface DragLayersOptions {
  /** The render to use when no layered frame applies. */
  fullRender: () => void;
  /** Objects that move along with the moved ones (bound connectors and their labels). */
  companions?: (moving: FabricObject[]) => FabricObject[];
  /** After each layered frame (the scene was drawn outside the full render). */
  drewLayered?: () => void;
}

export class DragLayers {
  private readonly layers: StillLayers;
  /** The transform the live set belongs to. */
  private transform: unknown = null;

  constructor(private readonly canvas: Canvas, private readonly options: DragLayersOptions) {
    this.layers = new StillLayers(canvas);
    canvas.renderAll = () => this.render();
  }

  /** Lets the bitmaps go. */
  dispose(): void {
    this.layers.reset();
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

  private frameItems() {
    const transform = this.internals._currentTransform;
    if (transform !== this.transform) this.startTransform(transform);
    if (!transform || this.canvas.isDrawingMode || this.internals.hasLostContext) return this.layers.drop();
    return this.layers.frameItems();
  }

  /** A new transform: the objects it moves and those that go with them. */
  private startTransform(transform: CanvasInternals['_currentTransform']): void {
    this.transform = transform;
    if (!transform) {
      this.layers.reset();
      return;
    }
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
    this.layers.reset([...own, ...(this.options.companions?.(own) ?? [])]);
  }
}
