import type { FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import type { Tool } from '../engine/tools';
import { defineTool } from './define-tool';
import { DragAssist, drawGuides } from './drag-assist';
import type { Guide } from './snapping';
import { toolState } from './tool-state';

export const selectTool: Tool = defineTool({ name: 'select', cursor: 'default', selects: true });
export const panTool: Tool = defineTool({ name: 'pan', cursor: 'grab' });

interface DragSession {
  target: FabricObject;
  assist: DragAssist;
}

/** Guides currently shown, per engine (the duplicate drag shows its own too). */
const shownGuides = new WeakMap<CanvasEngine, Guide[]>();

export function showGuides(engine: CanvasEngine, guides: Guide[]): void {
  shownGuides.set(engine, guides);
}

export function clearGuides(engine: CanvasEngine): void {
  if ((shownGuides.get(engine) ?? []).length === 0) return;
  shownGuides.set(engine, []);
  engine.canvas.requestRenderAll();
}

/**
 * Moving with the select tool: Shift, Ctrl or Cmd add to the selection;
 * dragging gets the axis lock and snapping; connectors follow every step.
 */
export function bindSelectDragging(engine: CanvasEngine, signal: AbortSignal): void {
  const canvas = engine.canvas;
  canvas.selectionKey = ['shiftKey', 'ctrlKey', 'metaKey'];
  let session: DragSession | null = null;
  const end = () => {
    session = null;
    clearGuides(engine);
  };
  const offMoving = canvas.on('object:moving', ({ target, e, transform }) => {
    if (!session || session.target !== target) session = { target, assist: new DragAssist(engine, target) };
    session.assist.step(target, { left: transform.original.left, top: transform.original.top }, e);
    showGuides(engine, session.assist.guides);
    engine.hooks.reanchorConnectors?.(engine);
  });
  const offUp = canvas.on('mouse:up', end);
  const offAfter = canvas.on('after:render', ({ ctx }) => drawGuides(ctx as CanvasRenderingContext2D, engine, shownGuides.get(engine) ?? []));
  toolState(engine).toolChangeSteps.add(end);
  signal.addEventListener('abort', () => {
    offMoving();
    offUp();
    offAfter();
    toolState(engine).toolChangeSteps.delete(end);
  });
}
