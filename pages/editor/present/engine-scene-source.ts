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

/** The editor's engine as the scene builder reads it. */
export function engineSceneSource(engine: CanvasEngine): SceneSource {
  const canvas = engine.canvas;
  const live = () => canvas.getObjects().filter((o) => !o.excludeFromExport);
  return {
    counter: () => engine.sceneChanges.counter,
    order() {
      const objects = live();
      normalizeIdentities(objects);
      return objects.map(idOf);
    },
    changes(full): SourceChanges {
      const taken = engine.sceneChanges.take();
      if (full || taken.all) {
        const { objects, version: _version, ...extras } = engine.serializeCanvas();
        const records = new Map<string, ObjectRecord>();
        for (const record of objects) records.set(record.driftpadId as string, record);
        return { all: true, records, extras };
      }
      normalizeIdentities(live());
      const records = new Map<string, ObjectRecord>();
      for (const object of taken.objects) {
        if (object.canvas !== canvas || object.excludeFromExport) continue;
        records.set(idOf(object), recordOf(canvas, object));
      }
      return { all: false, records };
    },
    recordsOf(ids) {
      const wanted = new Set(ids);
      const records = new Map<string, ObjectRecord>();
      for (const object of live()) if (wanted.has(idOf(object))) records.set(idOf(object), recordOf(canvas, object));
      return records;
    },
    view(): SceneView {
      const { zoom, x, y } = engine.view;
      return { zoom, x, y, width: canvas.width, height: canvas.height, background: engine.background, appearance: engine.appearance };
    },
    stroke: () => audienceStroke(engine),
  };
}
