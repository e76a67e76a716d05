import type { Canvas, FabricObject } from 'fabric';
import { changeClock, changedAt, stampPropertyChanges } from './change-stamps';
import { drawnView, sameDrawnView, type DrawnView } from './drawn-view';

/**
 * Draws objects added on top of the stack onto the scene as last rendered,
 * instead of clearing and redrawing every object: finishing a stroke over
 * thousands of objects then costs one object's drawing.
 *
 * It is only taken when nothing else can have changed the picture: the
 * objects below are the same ones in the same order and none of them had a
 * property set since the last full render, and the view, size, background,
 * overlay, clip and selection are as they were. Any other render request,
 * or drawing on the scene's context outside a render (`invalidate`), means
 * a full render.
 */

interface RenderedScene {
  objects: FabricObject[];
  clock: number;
  view: DrawnView;
  background: unknown;
  backgroundImage: unknown;
}

/** The library's canvas internals this module reads (not in its public typings). */
interface CanvasInternals {
  _objects: FabricObject[];
  _activeObject?: FabricObject;
  _groupSelector?: unknown;
  contextTopDirty: boolean;
  hasLostContext: boolean;
  nextRenderHandle: number;
  destroyed?: boolean;
}

export class AppendRender {
  private rendered: RenderedScene | null = null;
  private appendRequested = false;
  private readonly fullRender: () => void;
  private readonly requestFrame: () => void;

  constructor(private readonly canvas: Canvas) {
    stampPropertyChanges();
    this.fullRender = canvas.renderAll.bind(canvas);
    this.requestFrame = canvas.requestRenderAll.bind(canvas);
    canvas.renderAll = () => this.render();
    canvas.requestRenderAll = () => {
      this.appendRequested = false;
      this.requestFrame();
    };
  }

  /**
   * Asks for the next frame to draw only the objects appended since the last
   * full render; returns false (and asks nothing) when that would not give
   * the full render's picture.
   */
  requestAppend(): boolean {
    if (this.internals.nextRenderHandle || this.appendedObjects() === null) return false;
    this.appendRequested = true;
    this.requestFrame();
    return true;
  }

  /** The scene's context was drawn on outside a render: the next render is a full one. */
  invalidate(): void {
    this.rendered = null;
  }

  private get internals(): CanvasInternals {
    return this.canvas as unknown as CanvasInternals;
  }

  private render(): void {
    const appended = this.appendRequested ? this.appendedObjects() : null;
    this.appendRequested = false;
    if (appended) this.drawAppended(appended);
    else {
      this.fullRender();
      this.record();
    }
  }

  /** The objects on top of the scene as last rendered, or null when anything else changed. */
  private appendedObjects(): FabricObject[] | null {
    const scene = this.rendered;
    const canvas = this.canvas;
    const internals = this.internals;
    if (!scene || internals.destroyed || internals.hasLostContext || !this.plainScene()) return null;
    if (!sameDrawnView(canvas, scene.view)) return null;
    if (canvas.backgroundColor !== scene.background || canvas.backgroundImage !== scene.backgroundImage) return null;
    const objects = internals._objects;
    const below = scene.objects;
    if (objects.length <= below.length) return null;
    for (let i = 0; i < below.length; i++) {
      const object = objects[i];
      if (object !== below[i] || changedAt(object) > scene.clock) return null;
    }
    return objects.slice(below.length);
  }

  /** Nothing drawn above the objects that a later object would have to go under. */
  private plainScene(): boolean {
    const canvas = this.canvas;
    return !canvas.clipPath && !canvas.overlayColor && !canvas.overlayImage && !this.internals._activeObject;
  }

  private record(): void {
    const canvas = this.canvas;
    this.rendered = this.plainScene() && !this.internals.destroyed
      ? {
        objects: this.internals._objects.slice(),
        clock: changeClock(),
        view: drawnView(canvas),
        background: canvas.backgroundColor,
        backgroundImage: canvas.backgroundImage,
      }
      : null;
  }

  /** What the library's render does for objects on top, without clearing what lies below. */
  private drawAppended(objects: FabricObject[]): void {
    const canvas = this.canvas;
    const internals = this.internals;
    canvas.cancelRequestedRender();
    if (internals.contextTopDirty && !internals._groupSelector && !canvas.isDrawingMode) {
      canvas.clearContext(canvas.contextTop);
      internals.contextTopDirty = false;
    }
    const ctx = canvas.getContext();
    const v = canvas.viewportTransform;
    canvas.calcViewportBoundaries();
    ctx.imageSmoothingEnabled = canvas.imageSmoothingEnabled;
    ctx.save();
    ctx.transform(v[0], v[1], v[2], v[3], v[4], v[5]);
    for (const object of objects) object.render(ctx);
    ctx.restore();
    canvas.fire('after:render', { ctx });
    this.rendered!.objects = internals._objects.slice();
    this.rendered!.clock = changeClock();
  }
}
