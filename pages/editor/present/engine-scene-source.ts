import type { Canvas, FabricObject } from 'fabric';
import { driftpadFields } from '../document/properties';
import { normalizeIdentities } from '../document/identity';
import type { CanvasEngine } from '../engine/canvas-engine';
import { audienceStroke } from '../tools';
import type { ObjectRecord, SceneView } from '../../shared/present/scene-types';
import type { SceneSource, SourceChanges } from './scene-builder';

/** The library's per-object serialiser, which writes members of the active selection as they would stand alone. */
type ObjectWriter = { _toObject(object: FabricObject, method: 'toObject'): ObjectRecord };

function recordOf(canvas: Canvas, object: FabricObject): ObjectRecord {
  return (canvas as unknown as ObjectWriter)._toObject(object, 'toObject');
}

const idOf = (object: FabricObject) => driftpadFields(object).driftpadId as string;

/**
 * The canvas's exported objects with sound identities. Normalising walks the
 * whole drawing, which a drag frame cannot afford: it runs again only when the
 * list of objects, one of their ids or their export flags changed since the
 * last look.
 */
function liveObjects(canvas: Canvas): () => { objects: FabricObject[]; ids: string[] } {
  let seen: FabricObject[] = [];
  let seenIds: unknown[] = [];
  let seenExcluded: boolean[] = [];
  let current = { objects: [] as FabricObject[], ids: [] as string[] };
  const unchanged = (all: FabricObject[]) => {
    if (all.length !== seen.length) return false;
    for (let i = 0; i < all.length; i++) {
      const object = all[i];
      if (object !== seen[i] || driftpadFields(object).driftpadId !== seenIds[i] || !!object.excludeFromExport !== seenExcluded[i]) return false;
    }
    return true;
  };
  return () => {
    const all = canvas.getObjects();
    if (unchanged(all)) return current;
    const objects = all.filter((o) => !o.excludeFromExport);
    normalizeIdentities(objects);
    seen = all;
    seenIds = all.map((o) => driftpadFields(o).driftpadId);
    seenExcluded = all.map((o) => !!o.excludeFromExport);
    current = { objects, ids: objects.map(idOf) };
    return current;
  };
}

/** The editor's engine as the scene builder reads it. */
export function engineSceneSource(engine: CanvasEngine): SceneSource {
  const canvas = engine.canvas;
  const live = liveObjects(canvas);
  return {
    counter: () => engine.sceneChanges.counter,
    order: () => live().ids,
    changes(full): SourceChanges {
      const taken = engine.sceneChanges.take();
      if (full || taken.all) {
        const { objects, version: _version, ...extras } = engine.serializeCanvas();
        const records = new Map<string, ObjectRecord>();
        for (const record of objects) records.set(record.driftpadId as string, record);
        return { all: true, records, extras };
      }
      live();
      const touched = taken.objects.filter((object) => object.canvas === canvas && !object.excludeFromExport);
      // A touched group may have gained members without an identity.
      normalizeIdentities(touched);
      const records = new Map<string, ObjectRecord>();
      for (const object of touched) records.set(idOf(object), recordOf(canvas, object));
      return { all: false, records };
    },
    recordsOf(ids) {
      const wanted = new Set(ids);
      const records = new Map<string, ObjectRecord>();
      for (const object of live().objects) if (wanted.has(idOf(object))) records.set(idOf(object), recordOf(canvas, object));
      return records;
    },
    view(): SceneView {
      const { zoom, x, y } = engine.view;
      return { zoom, x, y, width: canvas.width, height: canvas.height, background: engine.background, appearance: engine.appearance };
    },
    stroke: () => audienceStroke(engine),
  };
}
