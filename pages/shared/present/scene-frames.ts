import type { FabricObject, StaticCanvas } from 'fabric';
import { StillLayers } from '../../editor/engine/still-layers';

/** Bitmaps of still objects are let go when nothing has changed for this long (a drag has ended). */
const IDLE_MS = 1000;

/**
 * The renders of a receiver's scene layer, at most one per animation frame
 * however many messages were applied before it. While light entries keep
 * changing the same objects (the presenter drags them), frames draw the still
 * objects from bitmaps and only the changing ones live, in stacking order.
 * Anything else — objects made or removed, a new order or extras, another
 * changing set, a view or size change — makes the next frame draw everything
 * and the bitmaps be drawn anew.
 */
export class SceneFrames {
  private readonly layers: StillLayers;
  private readonly fullRender: () => void;
  /** Objects changed by light entries since the last frame. */
  private moved = new Set<FabricObject>();
  /** More than properties of shown objects changed since the last frame. */
  private restructured = false;
  private idle: ReturnType<typeof setTimeout> | undefined;

  /** `drawn` runs after every render of the scene, full or layered. */
  constructor(private readonly canvas: StaticCanvas, private readonly drawn: () => void) {
    this.layers = new StillLayers(canvas);
    this.fullRender = canvas.renderAll.bind(canvas);
    canvas.renderAll = () => this.render();
  }

  /** Light entries changed these objects' properties; draws at the next frame. */
  changed(objects: Iterable<FabricObject>): void {
    for (const object of objects) this.moved.add(object);
    this.canvas.requestRenderAll();
    clearTimeout(this.idle);
    this.idle = setTimeout(() => this.layers.reset(), IDLE_MS);
  }

  /** Objects were made or removed, or the order or extras changed; draws everything at the next frame. */
  rebuilt(): void {
    this.restructured = true;
    this.canvas.requestRenderAll();
  }

  private render(): void {
    const moved = this.moved;
    this.moved = new Set();
    let items = null;
    if (this.restructured) {
      this.restructured = false;
      this.layers.reset();
    } else {
      const live = this.layers.live;
      for (const object of moved) {
        if (live.has(object)) continue;
        this.layers.reset(moved);
        break;
      }
      items = this.layers.frameItems();
    }
    if (items) {
      const canvas = this.canvas;
      canvas.cancelRequestedRender();
      canvas.renderCanvas(canvas.getContext(), items as FabricObject[]);
    } else this.fullRender();
    this.drawn();
  }
}
