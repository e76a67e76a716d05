/**
 * The selected node's four connection ports and a decision's yes/no pills;
 * dragging from a port draws a connector, a click on one adds a next step.
 */
import type { CanvasEngine } from '../engine/canvas-engine';
import { addNextFlowStep, flowBranchLabel } from './flow-ops';
import { flowArrowOptions } from './connectors';
import { CLICK_DISTANCE, beginDraft, endDraft, finishDraft, moveDraft, type ConnectionDraft } from './flow-tools';
import { isMindTopic, isNode, nodeGeometry, type NodeGroup } from './model';
import { ANCHORS, anchorPoint, type Anchor, type Point } from './routing';

const PORT_COLOR = '#6296AE';

export function portNode(engine: CanvasEngine): NodeGroup | null {
  if (engine.tool !== 'select') return null;
  const selected = engine.selectedObjects();
  if (selected.length !== 1) return null;
  const node = selected[0];
  return isNode(node) && !isMindTopic(node) ? node : null;
}

function toScreen(engine: CanvasEngine, p: Point): Point {
  const { zoom, x, y } = engine.view;
  return { x: p.x * zoom + x, y: p.y * zoom + y };
}

/** Anchor points of the node in canvas pixels. */
export function portPositions(engine: CanvasEngine, node: NodeGroup): Point[] {
  const g = nodeGeometry(node);
  return ANCHORS.map((a) => toScreen(engine, anchorPoint(g, a)));
}

/** The port under a canvas-pixel point, if any. */
export function portAt(engine: CanvasEngine, point: Point, touch: boolean): { node: NodeGroup; anchor: Anchor } | null {
  const node = portNode(engine);
  if (!node) return null;
  const half = touch ? 14 : 6;
  const ports = portPositions(engine, node);
  for (const anchor of ANCHORS) {
    const p = ports[anchor];
    if (Math.abs(point.x - p.x) <= half && Math.abs(point.y - p.y) <= half) return { node, anchor };
  }
  return null;
}

export function drawPorts(ctx: CanvasRenderingContext2D, engine: CanvasEngine): void {
  const node = portNode(engine);
  if (!node || (engine.canvas as unknown as { _currentTransform?: unknown })._currentTransform) return;
  const ratio = engine.canvas.getRetinaScaling();
  const ports = portPositions(engine, node);
  ctx.save();
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  for (const anchor of [2, 1] as Anchor[]) {
    const text = flowBranchLabel(engine, node, anchor);
    if (!text) continue;
    ctx.font = '600 12px system-ui, sans-serif';
    const w = ctx.measureText(text).width + 12;
    const p = ports[anchor];
    const left = anchor === 2 ? p.x - w / 2 : p.x + 11;
    const top = anchor === 2 ? p.y + 10 : p.y - 10;
    ctx.beginPath();
    ctx.roundRect(left, top, w, 20, 6);
    ctx.fillStyle = '#fff8e6';
    ctx.fill();
    ctx.fillStyle = '#694d1d';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(text, left + w / 2, top + 10);
  }
  for (const p of ports) {
    ctx.beginPath();
    ctx.arc(p.x, p.y, 5, 0, Math.PI * 2);
    ctx.fillStyle = '#ffffff';
    ctx.fill();
    ctx.lineWidth = 1.75;
    ctx.strokeStyle = PORT_COLOR;
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(p.x - 2.5, p.y); ctx.lineTo(p.x + 2.5, p.y);
    ctx.moveTo(p.x, p.y - 2.5); ctx.lineTo(p.x, p.y + 2.5);
    ctx.lineWidth = 1.25;
    ctx.stroke();
  }
  ctx.restore();
}

/**
 * Presses on a port of the selected node, taken before the object library
 * sees them so the node is not dragged instead.
 */
export function bindPorts(engine: CanvasEngine, signal: AbortSignal, blocked: () => boolean): void {
  const wrapper = engine.canvas.wrapperEl;
  let pending: { node: NodeGroup; anchor: Anchor; from: Point; pointerId: number } | null = null;
  let draft: ConnectionDraft | null = null;
  const local = (e: PointerEvent): Point => {
    const r = engine.canvas.upperCanvasEl.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const scene = (p: Point): Point => {
    const { zoom, x, y } = engine.view;
    return { x: (p.x - x) / zoom, y: (p.y - y) / zoom };
  };
  const cancel = () => {
    if (draft) endDraft(engine, draft);
    draft = null;
    pending = null;
  };
  wrapper.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.altKey || pending || engine.restoring || blocked()) return;
    const hit = portAt(engine, local(e), e.pointerType === 'touch');
    if (!hit) return;
    e.stopPropagation();
    e.preventDefault();
    pending = { ...hit, from: local(e), pointerId: e.pointerId };
  }, { capture: true, signal });
  window.addEventListener('pointermove', (e) => {
    if (!pending || e.pointerId !== pending.pointerId) return;
    const p = local(e);
    if (!draft) {
      if (Math.hypot(p.x - pending.from.x, p.y - pending.from.y) < CLICK_DISTANCE) return;
      const g = nodeGeometry(pending.node);
      const a = anchorPoint(g, pending.anchor);
      draft = beginDraft(engine, { x: a.x, y: a.y, nodeId: pending.node.driftpadId, anchor: pending.anchor }, flowArrowOptions(engine));
    }
    moveDraft(engine, draft, scene(p), false);
  }, { signal });
  window.addEventListener('pointerup', (e) => {
    if (!pending || e.pointerId !== pending.pointerId) return;
    const { anchor } = pending;
    const current = draft;
    pending = null;
    draft = null;
    if (current) {
      moveDraft(engine, current, scene(local(e)), false);
      finishDraft(engine, current, flowArrowOptions(engine));
    } else {
      addNextFlowStep(engine, anchor);
    }
  }, { signal });
  window.addEventListener('pointercancel', cancel, { signal });
  window.addEventListener('blur', cancel, { signal });
}
