import { ActiveSelection, type FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import { driftpadFields } from '../document/properties';
import {
  guideFor, shiftLockedAxis, snapAxis, spanX, spanY, type AxisSnap, type Box, type Guide,
} from './snapping';

const GUIDE_COLOR = '#e548a5';

interface Modifiers {
  shiftKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
}

function isSnapCandidate(object: FabricObject, moved: ReadonlySet<FabricObject>): boolean {
  if (moved.has(object) || !object.visible) return false;
  const fields = driftpadFields(object);
  if (fields.driftpadConnection || typeof fields.driftpadConnectionLabel === 'string') return false;
  if (object.globalCompositeOperation === 'destination-out') return false;
  return object.isOnScreen();
}

function boxOf(object: FabricObject): Box {
  const { left, top, width, height } = object.getBoundingRect();
  return { left, top, width, height };
}

/**
 * The help one drag of the select tool gets: the Shift axis lock and
 * alignment snapping against the objects visible when the drag began.
 */
export class DragAssist {
  guides: Guide[] = [];
  private readonly candidates: { object: FabricObject; box: Box }[];
  private snapX: AxisSnap | null = null;
  private snapY: AxisSnap | null = null;

  constructor(private readonly engine: CanvasEngine, target: FabricObject) {
    const moved = new Set<FabricObject>([target]);
    if (target instanceof ActiveSelection) for (const o of target.getObjects()) moved.add(o);
    this.candidates = engine.canvas.getObjects()
      .filter((o) => isSnapCandidate(o, moved))
      .map((object) => ({ object, box: boxOf(object) }));
  }

  /** Applies the rules to a target just moved to where the pointer put it. */
  step(target: FabricObject, start: { left: number; top: number }, modifiers: Modifiers): void {
    let lockedAxis: 'x' | 'y' | null = null;
    if (modifiers.shiftKey) {
      const keep = shiftLockedAxis(target.left - start.left, target.top - start.top);
      lockedAxis = keep === 'x' ? 'y' : 'x';
      if (lockedAxis === 'x') target.set('left', start.left);
      else target.set('top', start.top);
    }
    if (target.lockMovementX) target.set('left', start.left);
    if (target.lockMovementY) target.set('top', start.top);
    target.setCoords();
    this.guides = [];
    const snapping = !(modifiers.ctrlKey || modifiers.metaKey) && !(target.lockMovementX && target.lockMovementY);
    if (!snapping || this.candidates.length === 0) {
      this.snapX = this.snapY = null;
      return;
    }
    const zoom = this.engine.view.zoom;
    const boxes = this.candidates.map((c) => c.box);
    const moved = boxOf(target);
    this.snapX = lockedAxis === 'x' || target.lockMovementX ? null : snapAxis(spanX(moved), boxes.map(spanX), this.snapX, zoom);
    this.snapY = lockedAxis === 'y' || target.lockMovementY ? null : snapAxis(spanY(moved), boxes.map(spanY), this.snapY, zoom);
    if (this.snapX) target.set('left', target.left + this.snapX.delta);
    if (this.snapY) target.set('top', target.top + this.snapY.delta);
    target.setCoords();
    const snapped = boxOf(target);
    if (this.snapX) this.guides.push(guideFor('x', snapped, boxes[this.snapX.candidate], this.snapX, zoom));
    if (this.snapY) this.guides.push(guideFor('y', snapped, boxes[this.snapY.candidate], this.snapY, zoom));
  }
}

/** Draws guides (scene units) as 1-pixel dashed lines over the rendered scene. */
export function drawGuides(ctx: CanvasRenderingContext2D, engine: CanvasEngine, guides: readonly Guide[]): void {
  if (guides.length === 0 || engine.audienceRendering) return;
  const { zoom, x, y } = engine.view;
  const ratio = engine.canvas.getRetinaScaling();
  ctx.save();
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.strokeStyle = GUIDE_COLOR;
  ctx.lineWidth = 1;
  ctx.setLineDash([4, 3]);
  ctx.beginPath();
  for (const g of guides) {
    // Half-pixel offsets keep a 1-pixel line sharp.
    ctx.moveTo(Math.round(g.x1 * zoom + x) + 0.5, Math.round(g.y1 * zoom + y) + 0.5);
    ctx.lineTo(Math.round(g.x2 * zoom + x) + 0.5, Math.round(g.y2 * zoom + y) + 0.5);
  }
  ctx.stroke();
  ctx.restore();
}
