import { util, type FabricObject, type StaticCanvas } from 'fabric';
import { registerDocumentFormat } from '../../editor/document/properties';
import type { ObjectRecord, SceneUpdate } from './scene-types';

export const INCOMPLETE_SCENE = 'Incomplete scene objects';

interface Extras {
  backgroundImage?: FabricObject;
  overlayImage?: FabricObject;
  clipPath?: FabricObject;
  background?: unknown;
  overlay?: unknown;
}

function disposeAll(objects: Iterable<FabricObject | undefined>): void {
  for (const object of objects) {
    try {
      object?.dispose();
    } catch {
      // Nothing owed by an object that never made it onto the layer.
    }
  }
}

/**
 * What an applied message changed: only properties of objects already shown
 * (`moved`, from light entries), or more (`null`: objects made or removed,
 * the order or the extras).
 */
export interface AppliedChange {
  moved: FabricObject[] | null;
}

const idOf = (object: FabricObject) => (object as FabricObject & { driftpadId?: string }).driftpadId;

/**
 * The receiver's scene: the presenter's objects on a non-interactive canvas,
 * kept by id. Applying a message revives only new or wholly changed objects;
 * light entries are written into the objects already shown.
 */
export class SceneLayer {
  private readonly byId = new Map<string, FabricObject>();
  private order: string[] = [];

  constructor(readonly canvas: StaticCanvas) {
    registerDocumentFormat();
  }

  get size(): number { return this.byId.size; }

  /** Applies the scene part of `m`; null when it gave up because `current()` turned false. */
  async apply(m: SceneUpdate, current: () => boolean): Promise<AppliedChange | null> {
    if (m.order) this.order = [...m.order];
    const light = m.light ?? {};
    const records = m.objects ?? {};
    const changed = new Set([...Object.keys(light), ...Object.keys(records)]);
    let extras: Extras | null = null;
    if (m.extras) {
      const { backgroundImage, overlayImage, clipPath, background, overlay } = m.extras;
      extras = await util.enlivenObjectEnlivables<Extras>({ backgroundImage, overlayImage, clipPath, background, overlay } as never);
      if (!current()) {
        disposeAll([extras.backgroundImage, extras.overlayImage, extras.clipPath]);
        return null;
      }
    }
    const create = [...changed].filter((id) => !this.byId.has(id) || !(id in light));
    const wanted = create.map((id) => records[id]);
    let created: FabricObject[] = [];
    if (wanted.length > 0) {
      if (wanted.some((r) => r === undefined)) throw new Error(INCOMPLETE_SCENE);
      created = await util.enlivenObjects<FabricObject>(wanted as ObjectRecord[]).catch(() => {
        throw new Error(INCOMPLETE_SCENE);
      });
      if (!current() || created.length < wanted.length) {
        disposeAll(created);
        if (created.length < wanted.length) throw new Error(INCOMPLETE_SCENE);
        return null;
      }
    }
    const canvas = this.canvas;
    const kept = new Set(this.order);
    for (const [id, object] of this.byId) {
      if (kept.has(id)) continue;
      canvas.remove(object);
      disposeAll([object]);
      this.byId.delete(id);
    }
    const moved: FabricObject[] = [];
    const creating = new Set(create);
    for (const [id, props] of Object.entries(light)) {
      const object = this.byId.get(id);
      if (!object || creating.has(id)) continue;
      object.set(props);
      object.setCoords();
      object.dirty = true;
      moved.push(object);
    }
    created.forEach((object, i) => {
      const id = create[i];
      const old = this.byId.get(id);
      if (old) {
        canvas.remove(old);
        disposeAll([old]);
      }
      object.set({ selectable: false, evented: false });
      this.byId.set(id, object);
      canvas.add(object);
    });
    // Light entries leave the stacking as it was.
    if (m.order || created.length > 0) this.arrange();
    if (extras) {
      disposeAll([canvas.backgroundImage, canvas.overlayImage, canvas.clipPath] as (FabricObject | undefined)[]);
      canvas.backgroundImage = extras.backgroundImage;
      canvas.overlayImage = extras.overlayImage;
      canvas.clipPath = extras.clipPath;
      canvas.backgroundColor = (extras.background as string | undefined) ?? '';
      canvas.overlayColor = (extras.overlay as string | undefined) ?? '';
    }
    return { moved: m.order || extras || created.length > 0 ? null : moved };
  }

  /** Puts the layer's objects into the stored order; objects without an id stay on top. */
  private arrange(): void {
    const objects = this.canvas.getObjects();
    const index = new Map(this.order.map((id, i) => [id, i]));
    const sorted = [...objects].sort((a, b) => (index.get(idOf(a) ?? '') ?? Infinity) - (index.get(idOf(b) ?? '') ?? Infinity));
    if (sorted.every((o, i) => o === objects[i])) return;
    (this.canvas as unknown as { _objects: FabricObject[] })._objects = sorted;
  }
}
