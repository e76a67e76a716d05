/**
 * The flowchart node tools, the line and arrow tools and the mind-map tool.
 */
import type { FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import type { Tool, ToolPointer } from '../engine/tools';
import { defineTool, isPrimaryPress, switchTool } from '../tools/define-tool';
import { dragBox } from '../tools/shape-geometry';
import { toolState } from '../tools/tool-state';
import { createConnector, indexNodes, reanchorOne, type NodeIndex } from './connectors';
import { setConnectHint } from './connect-hint';
import { revealFlowNode } from './flow-ops';
import { placeMindRoot } from './mind-map';
import type { Connector } from './model';
import { NODE_DEFAULTS, createBody, createNode, defaultNodeStyle, resizeBody, type NodeStyle } from './nodes';
import { snapEnd, type Endpoint, type NodeShape, type Point } from './routing';

export const CLICK_DISTANCE = 6;

/** Asks the page to open the title editor on an object. */
export function requestTitleEditor(object: FabricObject): void {
  window.dispatchEvent(new CustomEvent('driftpad:flow-title', { detail: object }));
}

/** The node style a flowchart tool draws with: defaults plus the inspector's overrides. */
export function flowToolStyle(engine: CanvasEngine, shape: NodeShape): NodeStyle {
  const base = defaultNodeStyle(shape);
  const o = toolState(engine).flowStyle;
  return {
    ...base,
    ...(o.stroke !== undefined ? { stroke: o.stroke } : {}),
    ...(o.strokeWidth !== undefined ? { strokeWidth: o.strokeWidth } : {}),
    ...(o.fill !== undefined ? { fill: o.fill === 'transparent' ? '' : o.fill } : {}),
    ...(o.textColor !== undefined ? { textColor: o.textColor } : {}),
  };
}

/** A node whose larger side is under 3 or smaller side under 32 is not made. */
export function keepsNode(width: number, height: number): boolean {
  return Math.max(width, height) >= 3 && Math.min(width, height) >= 32;
}

export function flowNodeTool(shape: NodeShape): Tool {
  let press: { scene: Point; canvas: Point; pointerType: string } | null = null;
  let preview: FabricObject | null = null;
  const box = (to: Point, shift: boolean) => dragBox(press!.scene, to, shape === 'circle' || shift);
  const abandon = (engine: CanvasEngine) => {
    if (preview) engine.canvas.remove(preview);
    preview = null;
    press = null;
    engine.canvas.requestRenderAll();
  };
  return defineTool({
    name: `flow-${shape}`,
    cursor: 'crosshair',
    pointerDown(p: ToolPointer, engine: CanvasEngine) {
      if (!isPrimaryPress(p.event) || press) return;
      press = { scene: { x: p.scene.x, y: p.scene.y }, canvas: { x: p.canvas.x, y: p.canvas.y }, pointerType: (p.event as PointerEvent).pointerType ?? 'mouse' };
      preview = createBody(shape, { left: p.scene.x, top: p.scene.y, width: 1, height: 1 }, flowToolStyle(engine, shape));
      preview.set({ selectable: false, evented: false, visible: false });
      engine.canvas.add(preview);
    },
    pointerMove(p: ToolPointer, engine: CanvasEngine) {
      if (!press || !preview) return;
      const b = box(p.scene, p.event.shiftKey);
      resizeBody(preview, shape, Math.max(1, b.width), Math.max(1, b.height));
      preview.set({ left: b.left - preview.strokeWidth / 2, top: b.top - preview.strokeWidth / 2, visible: true });
      preview.setCoords();
      engine.canvas.requestRenderAll();
    },
    pointerUp(p: ToolPointer, engine: CanvasEngine) {
      if (!press) return;
      const { canvas: from, scene: origin, pointerType } = press;
      const click = Math.hypot(p.canvas.x - from.x, p.canvas.y - from.y) < CLICK_DISTANCE;
      const b = click
        ? { left: origin.x - NODE_DEFAULTS[shape].width / 2, top: origin.y - NODE_DEFAULTS[shape].height / 2, ...NODE_DEFAULTS[shape] }
        : box(p.scene, p.event.shiftKey);
      const style = flowToolStyle(engine, shape);
      abandon(engine);
      if (!keepsNode(b.width, b.height)) return;
      engine.snapshot();
      const node = createNode(shape, { left: b.left, top: b.top, width: b.width, height: b.height }, style);
      engine.canvas.add(node);
      switchTool(engine, 'select');
      engine.select([node]);
      if (click) revealFlowNode(engine, node);
      engine.commit();
      if (click && pointerType === 'mouse') requestTitleEditor(node);
    },
    cancel: abandon,
    exit: abandon,
  });
}

/** An end following the pointer: Shift locks it to the horizontal or vertical through the start, then it snaps. */
export function followEnd(engine: CanvasEngine, nodes: NodeIndex, start: Point, pointer: Point, shift: boolean, previous?: Endpoint): Endpoint {
  let at = pointer;
  if (shift) {
    at = Math.abs(pointer.x - start.x) >= Math.abs(pointer.y - start.y) ? { x: pointer.x, y: start.y } : { x: start.x, y: pointer.y };
  }
  return snapEnd(at, engine.view.zoom, nodes.topDown, previous);
}

export interface ConnectionDraft {
  start: Endpoint;
  end: Endpoint;
  preview: Connector;
  nodes: NodeIndex;
}

export function beginDraft(engine: CanvasEngine, start: Endpoint, options: { arrow: boolean; color: string; width: number; colorToken?: string | null }): ConnectionDraft {
  const nodes = indexNodes(engine.canvas.getObjects());
  const preview = createConnector(start, { x: start.x, y: start.y }, options, nodes);
  preview.set({ selectable: false, evented: false });
  engine.canvas.add(preview);
  return { start, end: { x: start.x, y: start.y }, preview, nodes };
}

export function moveDraft(engine: CanvasEngine, draft: ConnectionDraft, pointer: Point, shift: boolean): void {
  draft.end = followEnd(engine, draft.nodes, draft.start, pointer, shift, draft.end);
  reanchorOne(draft.preview, draft.nodes, false, { which: 'end', end: draft.end });
  setConnectHint(engine, draft.end, draft.nodes.byId);
  engine.canvas.requestRenderAll();
}

export function endDraft(engine: CanvasEngine, draft: ConnectionDraft): void {
  engine.canvas.remove(draft.preview);
  setConnectHint(engine, null, draft.nodes.byId);
  engine.canvas.requestRenderAll();
}

/** Turns a draft into a real connector: one undo step, selected, select tool. */
export function finishDraft(engine: CanvasEngine, draft: ConnectionDraft, options: { arrow: boolean; color: string; width: number; colorToken?: string | null }): Connector {
  endDraft(engine, draft);
  engine.snapshot();
  const connector = createConnector(draft.start, draft.end, options, indexNodes(engine.canvas.getObjects()));
  engine.canvas.add(connector);
  switchTool(engine, 'select');
  engine.select([connector]);
  engine.commit();
  return connector;
}

/** Line (L) and arrow (A): drag from start to end; ends snap to node anchors. */
export function connectorTool(kind: 'line' | 'arrow'): Tool {
  let draft: ConnectionDraft | null = null;
  const options = (engine: CanvasEngine) => ({
    arrow: kind === 'arrow', color: engine.style.color, width: engine.style.width, colorToken: engine.style.colorToken,
  });
  const abandon = (engine: CanvasEngine) => {
    if (draft) endDraft(engine, draft);
    draft = null;
  };
  return defineTool({
    name: kind,
    cursor: 'crosshair',
    pointerDown(p: ToolPointer, engine: CanvasEngine) {
      if (!isPrimaryPress(p.event) || draft) return;
      const nodes = indexNodes(engine.canvas.getObjects());
      const start = snapEnd(p.scene, engine.view.zoom, nodes.topDown);
      draft = beginDraft(engine, start, options(engine));
    },
    pointerMove(p: ToolPointer, engine: CanvasEngine) {
      if (draft) moveDraft(engine, draft, p.scene, p.event.shiftKey);
    },
    pointerUp(p: ToolPointer, engine: CanvasEngine) {
      if (!draft) return;
      moveDraft(engine, draft, p.scene, p.event.shiftKey);
      const current = draft;
      draft = null;
      if (Math.hypot(current.end.x - current.start.x, current.end.y - current.start.y) < 3) {
        endDraft(engine, current);
        return;
      }
      finishDraft(engine, current, options(engine));
    },
    cancel: abandon,
    exit: abandon,
  });
}

/**
 * Mind map: a click places a central topic and opens its title editor. It
 * acts on release: the press's default focus change would close an editor
 * opened on the press.
 */
export function mindMapTool(): Tool {
  let press: Point | null = null;
  return defineTool({
    name: 'mindmap',
    cursor: 'crosshair',
    pointerDown(p: ToolPointer) {
      if (isPrimaryPress(p.event)) press = { x: p.scene.x, y: p.scene.y };
    },
    pointerUp(_p: ToolPointer, engine: CanvasEngine) {
      if (!press) return;
      const at = press;
      press = null;
      requestTitleEditor(placeMindRoot(engine, at));
    },
    cancel() { press = null; },
    exit() { press = null; },
  });
}
