import { ActiveSelection, util, type FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import { reidentifyRecords } from '../engine/clipboard';
import { driftpadFields } from '../document/properties';
import { rederiveSmartColors } from '../document/smart-colors';
import { DragAssist } from './drag-assist';
import { dragBusy } from './nudge';
import { clearGuides, showGuides } from './select-tool';

type Rec = Record<string, unknown>;

interface Session {
  pointerId: number;
  from: { x: number; y: number };
  copies: Promise<FabricObject[]>;
  added: FabricObject | null;
  start: { left: number; top: number };
  assist: DragAssist | null;
  last: PointerEvent | null;
}

function isBoundConnector(object: FabricObject): boolean {
  const connection = driftpadFields(object).driftpadConnection;
  return !!connection && (typeof connection.start?.nodeId === 'string' || typeof connection.end?.nodeId === 'string');
}

/** A connector label stands for its connector. */
function standIn(engine: CanvasEngine, object: FabricObject): FabricObject {
  const owner = driftpadFields(object).driftpadConnectionLabel;
  if (typeof owner !== 'string') return object;
  return engine.canvas.getObjects().find((o) => driftpadFields(o).driftpadId === owner) ?? object;
}

/** Records of the objects in scene coordinates (a selection hands its children back first). */
function sceneRecords(engine: CanvasEngine, objects: FabricObject[]): Rec[] {
  const active = engine.canvas.getActiveObject();
  const reselect = active instanceof ActiveSelection ? engine.selectedObjects() : null;
  if (reselect) engine.canvas.discardActiveObject();
  const records = objects.map((o) => o.toObject() as Rec);
  if (reselect) engine.select(reselect);
  return records;
}

/**
 * Alt-dragging with the select tool drags a copy and leaves the source in
 * place. The copy is added (one undo snapshot) only once the pointer moves;
 * releasing commits, a cancel removes it.
 */
export function bindDuplicateDrag(engine: CanvasEngine, signal: AbortSignal): void {
  const canvas = engine.canvas;
  let session: Session | null = null;
  let spaceHeld = false;

  window.addEventListener('keydown', (e) => { if (e.code === 'Space') spaceHeld = true; }, { signal });
  window.addEventListener('keyup', (e) => { if (e.code === 'Space') spaceHeld = false; }, { signal });
  const previousSpaceBlocked = engine.hooks.spaceBlocked;
  engine.hooks.spaceBlocked = () => session !== null || !!previousSpaceBlocked?.();

  const eligibleTarget = (e: PointerEvent): FabricObject | null => {
    if (e.button !== 0 || !e.altKey || engine.tool !== 'select' || spaceHeld || engine.restoring) return null;
    const active = canvas.getActiveObject();
    if (active?.findControl(canvas.getViewportPoint(e), e.pointerType === 'touch')) return null;
    const { target } = canvas.findTarget(e);
    if (!target) return null;
    if (engine.isEditingText() && (active === target || (active instanceof ActiveSelection && active.contains(target)))) return null;
    const object = standIn(engine, target);
    if (isBoundConnector(object)) return null;
    return object;
  };

  const finish = (keep: boolean) => {
    const current = session;
    session = null;
    dragBusy.delete(engine);
    clearGuides(engine);
    if (!current?.added) return;
    if (keep) {
      engine.commit();
    } else {
      const copies = current.added instanceof ActiveSelection ? current.added.getObjects() : [current.added];
      canvas.discardActiveObject();
      canvas.remove(...copies);
      canvas.requestRenderAll();
    }
  };

  const begin = (e: PointerEvent, target: FabricObject) => {
    const active = canvas.getActiveObject();
    let sources: FabricObject[];
    if (target instanceof ActiveSelection) sources = target.getObjects();
    else if (active instanceof ActiveSelection && active.contains(target)) sources = active.getObjects();
    else sources = [target];
    if (engine.hooks.expandForCopy) sources = engine.hooks.expandForCopy(sources, engine);
    const records = sceneRecords(engine, sources);
    reidentifyRecords(records);
    session = {
      pointerId: e.pointerId, from: canvas.getScenePoint(e),
      copies: util.enlivenObjects<FabricObject>(records), added: null, start: { left: 0, top: 0 }, assist: null, last: null,
    };
    dragBusy.add(engine);
  };

  const move = async (e: PointerEvent) => {
    const current = session;
    if (!current || e.pointerId !== current.pointerId) return;
    current.last = e;
    if (!current.added) {
      const copies = await current.copies;
      if (session !== current || current.added) return;
      engine.snapshot();
      rederiveSmartColors(copies, engine.colorContext);
      canvas.add(...copies);
      engine.select(copies);
      const added = canvas.getActiveObject()!;
      current.added = added;
      current.start = { left: added.left, top: added.top };
      current.assist = new DragAssist(engine, added);
    }
    const last = current.last!;
    const at = canvas.getScenePoint(last);
    const added = current.added!;
    added.set({ left: current.start.left + at.x - current.from.x, top: current.start.top + at.y - current.from.y });
    current.assist!.step(added, current.start, last);
    showGuides(engine, current.assist!.guides);
    engine.hooks.reanchorConnectors?.(engine);
    canvas.requestRenderAll();
  };

  const el = canvas.wrapperEl;
  el.addEventListener('pointerdown', (e) => {
    if (session) {
      // A second press while a copy is dragged belongs to the drag.
      e.preventDefault();
      e.stopImmediatePropagation();
      return;
    }
    const target = eligibleTarget(e);
    if (!target) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    begin(e, target);
  }, { signal, capture: true });
  window.addEventListener('pointermove', (e) => void move(e), { signal });
  window.addEventListener('pointerup', (e) => {
    if (session && e.pointerId === session.pointerId) finish(true);
  }, { signal });
  window.addEventListener('pointercancel', () => finish(false), { signal });
  window.addEventListener('blur', () => finish(false), { signal });
}
