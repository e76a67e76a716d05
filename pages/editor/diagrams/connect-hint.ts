/**
 * What a connection being drawn shows besides its preview: the node its end
 * snapped to, outlined, with a dot on the anchor. Drawn over the scene.
 */
import type { CanvasEngine } from '../engine/canvas-engine';
import type { Endpoint, NodeGeometry } from './routing';

export interface ConnectHint { box: NodeGeometry['box']; at: { x: number; y: number } }

const hints = new WeakMap<CanvasEngine, ConnectHint | null>();

export function setConnectHint(engine: CanvasEngine, end: Endpoint | null, nodes: Map<string, NodeGeometry>): void {
  const node = end?.nodeId ? nodes.get(end.nodeId) : undefined;
  hints.set(engine, node && end ? { box: node.box, at: { x: end.x, y: end.y } } : null);
}

export function drawConnectHint(ctx: CanvasRenderingContext2D, engine: CanvasEngine): void {
  const hint = hints.get(engine);
  if (!hint) return;
  const { zoom, x, y } = engine.view;
  const ratio = engine.canvas.getRetinaScaling();
  ctx.save();
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  const left = hint.box.left * zoom + x - 3; const top = hint.box.top * zoom + y - 3;
  const w = (hint.box.right - hint.box.left) * zoom + 6; const h = (hint.box.bottom - hint.box.top) * zoom + 6;
  ctx.strokeStyle = '#6366f1';
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.roundRect(left, top, w, h, 6);
  ctx.stroke();
  ctx.beginPath();
  ctx.arc(hint.at.x * zoom + x, hint.at.y * zoom + y, 5, 0, Math.PI * 2);
  ctx.fillStyle = '#6366f1';
  ctx.fill();
  ctx.restore();
}
