import type { FabricObject } from 'fabric';
import { driftpadFields } from '../document/properties';
import type { CanvasEngine } from '../engine/canvas-engine';

export type ExportScope = 'all' | 'selection';

/** Export bounds in drawing units. */
export interface ExportBounds { left: number; top: number; width: number; height: number }

export interface ExportPlan {
  /** The objects to render, in the canvas's stacking order. */
  objects: FabricObject[];
  bounds: ExportBounds;
}

const PADDING: Record<ExportScope, number> = { all: 32, selection: 12 };

/**
 * What an export of `scope` shows: the selection grown by the diagram rules
 * (topic subtrees, connector labels), or every object when nothing is
 * selected. Null when there is nothing to export.
 */
export function planExport(engine: CanvasEngine, scope: ExportScope): ExportPlan | null {
  const all = engine.canvas.getObjects();
  const selected = scope === 'selection' ? engine.selectedObjects() : [];
  let chosen: Set<FabricObject>;
  if (selected.length > 0) {
    const expanded = engine.hooks.expandForCopy ? engine.hooks.expandForCopy(selected, engine) : selected;
    chosen = withConnectorLabels(new Set(expanded), all);
  } else {
    chosen = new Set(all);
  }
  const objects = all.filter((object) => chosen.has(object));
  if (objects.length === 0) return null;
  return { objects, bounds: paddedBounds(objects, PADDING[scope]) };
}

/** Adds the label of every chosen connector (labels point at their owner's identity). */
function withConnectorLabels(chosen: Set<FabricObject>, all: FabricObject[]): Set<FabricObject> {
  const ids = new Set<string>();
  for (const object of chosen) {
    const id = driftpadFields(object).driftpadId;
    if (typeof id === 'string') ids.add(id);
  }
  for (const object of all) {
    const owner = driftpadFields(object).driftpadConnectionLabel;
    if (typeof owner === 'string' && ids.has(owner)) chosen.add(object);
  }
  return chosen;
}

/** The union of the objects' axis-aligned boxes in drawing units, grown by `padding`. */
export function paddedBounds(objects: FabricObject[], padding: number): ExportBounds {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const object of objects) {
    // Scene-plane corners, also for members of a multiple selection.
    for (const p of object.getCoords()) {
      left = Math.min(left, p.x);
      top = Math.min(top, p.y);
      right = Math.max(right, p.x);
      bottom = Math.max(bottom, p.y);
    }
  }
  return { left: left - padding, top: top - padding, width: right - left + 2 * padding, height: bottom - top + 2 * padding };
}
