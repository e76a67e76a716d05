/**
 * The engine operations on flowcharts: titles, revealing a node, the next
 * step and the decision's yes/no branches.
 */
import type { FabricObject } from 'fabric';
import { t } from '../../shared/i18n';
import type { CanvasEngine } from '../engine/canvas-engine';
import { switchTool } from '../tools/define-tool';
import { createConnector, flowArrowOptions, indexNodes } from './connectors';
import { titleOf } from './labels';
import { isConnector, isConnectorLabel, isMindTopic, isNode, nodeGeometry, nodeTitle, sceneBox, type NodeGroup } from './model';
import { NODE_DEFAULTS, createNode, defaultNodeStyle, setNodeTitle } from './nodes';
import { OPPOSITE, nextStepPlacement } from './next-step';
import { anchorPoint, type Anchor } from './routing';
import { byIdentity } from './model';
import { driftpadFields } from '../document/properties';

/** The object a title belongs to: a connector label stands for its connector. */
export function titleOwner(engine: CanvasEngine, object: FabricObject | undefined): FabricObject | null {
  if (!object) return null;
  if (isConnectorLabel(object)) {
    const owner = byIdentity(engine.canvas.getObjects()).get(driftpadFields(object).driftpadConnectionLabel!);
    return isConnector(owner) ? owner : null;
  }
  return isNode(object) || isConnector(object) ? object : null;
}

export function titleText(object: FabricObject): string {
  if (isNode(object)) return nodeTitle(object);
  if (isConnector(object)) return titleOf(object);
  return '';
}

/** Shows a title on the canvas without an undo step (the title editor's live preview). */
export function previewShapeTitle(engine: CanvasEngine, object: FabricObject, text: string): void {
  if (isNode(object)) setNodeTitle(object, text);
  else if (isConnector(object)) {
    if (text) object.driftpadConnection.title = text;
    else delete object.driftpadConnection.title;
    engine.hooks.rebuildConnectorLabels?.(engine);
  }
  engine.canvas.requestRenderAll();
}

/** Sets a node's or connector's title as one undo step; nothing when unchanged. */
export function setShapeTitle(engine: CanvasEngine, text: string, takeSnapshot = true, object?: FabricObject): boolean {
  const target = titleOwner(engine, object ?? engine.selectedObjects()[0]);
  if (!target || titleText(target) === text) return false;
  if (takeSnapshot) engine.snapshot();
  previewShapeTitle(engine, target, text);
  engine.commit();
  return true;
}

/** Pans the least amount that brings the node's centre comfortably into view. */
export function revealFlowNode(engine: CanvasEngine, node: FabricObject): void {
  const { zoom, x: vx, y: vy } = engine.view;
  const c = node.getCenterPoint();
  const box = sceneBox(node);
  const w = (box.right - box.left) * zoom; const h = (box.bottom - box.top) * zoom;
  const cw = engine.canvas.width; const ch = engine.canvas.height;
  const sx = c.x * zoom + vx; const sy = c.y * zoom + vy;
  const mx = Math.min(cw / 2, w / 2 + 24); const my = Math.min(ch / 2, h / 2 + 108);
  const clampShift = (v: number, lo: number, hi: number) => (v < lo ? lo - v : v > hi ? hi - v : 0);
  const dx = clampShift(sx, mx, cw - mx); const dy = clampShift(sy, my, ch - my);
  if (dx !== 0 || dy !== 0) engine.setView({ zoom, x: vx + dx, y: vy + dy });
}

/** Whether a bound connector leaves the node through that anchor. */
export function anchorInUse(engine: CanvasEngine, node: NodeGroup, anchor: Anchor): boolean {
  return engine.canvas.getObjects().some((o) => isConnector(o)
    && ((o.driftpadConnection.start.nodeId === node.driftpadId && o.driftpadConnection.start.anchor === anchor)
      || (o.driftpadConnection.end.nodeId === node.driftpadId && o.driftpadConnection.end.anchor === anchor)));
}

/** The yes or no text a decision's free bottom or right port offers, else null. */
export function flowBranchLabel(engine: CanvasEngine, node: FabricObject, anchor: Anchor): string | null {
  if (!isNode(node) || node.driftpadNode !== 'diamond' || (anchor !== 1 && anchor !== 2)) return null;
  if (anchorInUse(engine, node, anchor)) return null;
  return anchor === 2 ? t('engine.branchYes') : t('engine.branchNo');
}

function selectedFlowNode(engine: CanvasEngine): NodeGroup | null {
  const selected = engine.selectedObjects();
  if (selected.length !== 1) return null;
  const node = selected[0];
  return isNode(node) && !isMindTopic(node) && engine.canvas.getObjects().includes(node) ? node : null;
}

/** Adds a rectangle beyond the selected node's anchor, joined by an arrow; returns the new node. */
export function addNextFlowStep(engine: CanvasEngine, anchor: Anchor = 1, busy = false): NodeGroup | null {
  if (engine.tool !== 'select' || busy || engine.restoring) return null;
  const source = selectedFlowNode(engine);
  if (!source) return null;
  const { width, height } = NODE_DEFAULTS.rectangle;
  const geometry = nodeGeometry(source);
  const from = anchorPoint(geometry, anchor);
  const obstacles = engine.canvas.getObjects()
    .filter((o) => o !== source && o.visible && !isConnector(o) && !isConnectorLabel(o))
    .map(sceneBox);
  const at = nextStepPlacement(geometry.box, from, anchor, width, height, obstacles);
  const node = createNode('rectangle', { left: at.left, top: at.top, width, height }, defaultNodeStyle('rectangle'));
  const branch = flowBranchLabel(engine, source, anchor);
  engine.snapshot();
  engine.canvas.discardActiveObject();
  engine.canvas.add(node);
  node.setCoords();
  const nodes = indexNodes(engine.canvas.getObjects());
  const target = nodes.byId.get(node.driftpadId);
  const to = target ? anchorPoint(target, OPPOSITE[anchor]) : node.getCenterPoint();
  const connector = createConnector(
    { x: from.x, y: from.y, nodeId: source.driftpadId, anchor },
    { x: to.x, y: to.y, nodeId: node.driftpadId, anchor: OPPOSITE[anchor] },
    { ...flowArrowOptions(engine), ...(branch ? { title: branch } : {}) }, nodes,
  );
  engine.canvas.remove(node);
  engine.canvas.add(connector, node);
  switchTool(engine, 'select');
  engine.select([node]);
  revealFlowNode(engine, node);
  engine.commit();
  return node;
}
