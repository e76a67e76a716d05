/**
 * The agent's canvas tools. Each reads and checks all of its arguments
 * before it touches the drawing, then changes it through the engine's
 * snapshot and commit like any user edit: one undo step, dirty, autosaved,
 * seen by a running presentation.
 */
import { Group, Point, type FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import { normalizeIdentities } from '../document/identity';
import { driftpadFields } from '../document/properties';
import { previewShapeTitle } from '../diagrams/flow-ops';
import { reanchorAll } from '../diagrams/reanchor-pass';
import { byIdentity, isConnector, isNode, nodeBody } from '../diagrams/model';
import { ArgumentError, isRecord, listAt, numberAt, paintAt, textAt, type Json } from './args';
import { buildElement, readElement } from './elements';
import { summarize, summarizeAll, type ElementSummary } from './summaries';

export const PAPERS = ['paper', 'grid', 'white', 'watercolor', 'linen', 'kraft', 'engineering', 'blueprint', 'slate'] as const;

/** What the canvas tools need besides the engine. */
export interface CanvasToolsContext {
  engine: CanvasEngine;
  getDocumentInfo(): { name: string; path: string | null };
  fitDrawing(): void;
  onStatusRefresh(): void;
}

function viewport(engine: CanvasEngine) {
  const { zoom, x, y } = engine.view;
  return { zoom, x, y };
}

export function canvasGetState(ctx: CanvasToolsContext, args: Json): Json {
  const { engine } = ctx;
  normalizeIdentities(engine.canvas.getObjects());
  const info = ctx.getDocumentInfo();
  const elements = summarizeAll(engine);
  const state: Json = {
    document: { name: info.name, path: info.path, background: engine.background, viewport: viewport(engine) },
    count: elements.length,
    elements,
  };
  if (args.include_image === true) {
    state.image_base64 = engine.audienceFrame();
    state.image_mime = 'image/jpeg';
  }
  return state;
}

export function canvasAddElements(ctx: CanvasToolsContext, args: Json): { added: ElementSummary[] } {
  const { engine } = ctx;
  const style = { color: engine.style.color, width: engine.style.width, fontSize: engine.style.fontSize };
  const specs = listAt(args.elements, 'elements', 'elements 不能为空').map((item, i) => readElement(item, i, style));
  const objects = specs.map((spec) => buildElement(spec, engine));
  // On top of the drawing as one edit; the undo state is written once they are on screen.
  engine.append(objects);
  if (args.fit_content === true) ctx.fitDrawing();
  ctx.onStatusRefresh();
  return { added: objects.map((o) => summarize(engine, o)) };
}

interface UpdateSpec {
  id: string;
  angle?: number;
  strokeWidth?: number;
  left?: number;
  top?: number;
  dx?: number;
  dy?: number;
  opacity?: number;
  stroke?: string;
  fill?: string;
  text?: string;
}

function readUpdate(item: unknown, i: number): UpdateSpec {
  const at = (name: string) => `updates[${i}].${name}`;
  if (!isRecord(item)) throw new ArgumentError(`updates[${i}] 必须是对象`);
  const id = textAt(item.id, at('id'));
  if (id === undefined) throw new ArgumentError(`${at('id')} 不能为空`);
  const num = (name: string) => numberAt(item[name], at(name));
  const strokeWidth = num('strokeWidth');
  if (strokeWidth !== undefined && strokeWidth < 0) throw new ArgumentError(`${at('strokeWidth')} 不能为负数`);
  return {
    id, angle: num('angle'), strokeWidth, left: num('left'), top: num('top'), dx: num('dx'), dy: num('dy'),
    opacity: num('opacity'), stroke: textAt(item.stroke, at('stroke')), fill: paintAt(item.fill, at('fill')), text: textAt(item.text, at('text')),
  };
}

/** The engine's outline-width change for one shape or node: the centre stays, a node re-lays out. */
function setOutlineWidth(object: FabricObject, width: number): void {
  const body = isNode(object) ? nodeBody(object) ?? object : object;
  const centre = body.getRelativeCenterPoint();
  body.set('strokeWidth', width);
  driftpadFields(body).driftpadBaseWidth = width;
  body.setPositionByOrigin(centre, 'center', 'center');
  if (object instanceof Group && body !== object) object.triggerLayout();
}

function applyUpdate(engine: CanvasEngine, object: FabricObject, u: UpdateSpec): void {
  const node = isNode(object);
  const target = node ? nodeBody(object) ?? object : object;
  const isText = engine.objectKind(object) === 'text';
  if (u.angle !== undefined) object.rotate(u.angle);
  if (u.strokeWidth !== undefined) {
    if (engine.objectKind(object) === 'shape' && !isConnector(object)) setOutlineWidth(object, u.strokeWidth);
    else target.set('strokeWidth', u.strokeWidth);
  }
  if (u.left !== undefined || u.top !== undefined || u.dx !== undefined || u.dy !== undefined) {
    // The object's own top-left corner, the point canvas_add_elements places.
    const corner = object.getPointByOrigin('left', 'top');
    const x = (u.left ?? corner.x) + (u.dx ?? 0);
    const y = (u.top ?? corner.y) + (u.dy ?? 0);
    object.setPositionByOrigin(new Point(x, y), 'left', 'top');
  }
  if (u.opacity !== undefined) object.set('opacity', Math.min(1, Math.max(0, u.opacity)));
  if (u.stroke !== undefined) {
    target.set('stroke', u.stroke);
    if (!isText) delete driftpadFields(object).driftpadColorToken;
    if (node) delete driftpadFields(target).driftpadColorToken;
  }
  if (u.fill !== undefined) {
    target.set('fill', u.fill);
    delete driftpadFields(target).driftpadFillToken;
    delete driftpadFields(target).driftpadFillStrength;
    if (isText && !node) delete driftpadFields(object).driftpadColorToken;
  }
  if (u.text !== undefined) {
    if (node || isConnector(object)) previewShapeTitle(engine, object, u.text);
    else if (typeof (object as FabricObject & { text?: unknown }).text === 'string') object.set('text', u.text);
  }
  target.set('dirty', true);
  object.set('dirty', true);
  object.setCoords();
}

export function canvasUpdateElements(ctx: CanvasToolsContext, args: Json): { updatedIds: string[] } {
  const { engine } = ctx;
  const updates = listAt(args.updates, 'updates', 'updates 不能为空').map(readUpdate);
  normalizeIdentities(engine.canvas.getObjects());
  const byId = byIdentity(engine.canvas.getObjects());
  const found = updates.filter((u) => byId.has(u.id));
  // Only unknown ids: nothing to change, and no empty undo step.
  if (found.length === 0) return { updatedIds: [] };
  engine.snapshot();
  for (const u of found) applyUpdate(engine, byId.get(u.id)!, u);
  engine.canvas.getActiveObject()?.setCoords();
  reanchorAll(engine, true);
  engine.commit();
  ctx.onStatusRefresh();
  return { updatedIds: found.map((u) => u.id) };
}

export function canvasDeleteElements(ctx: CanvasToolsContext, args: Json): Json {
  const { engine } = ctx;
  if (args.clear_all === true) {
    const cleared = engine.canvas.getObjects().length;
    engine.clear();
    ctx.onStatusRefresh();
    return { cleared };
  }
  const ids = listAt(args.ids, 'ids', '请提供 ids 或将 clear_all 设为 true').map((id) => String(id));
  const wanted = new Set(ids);
  const doomed = engine.canvas.getObjects().filter((o) => wanted.has(driftpadFields(o).driftpadId as string));
  if (doomed.length > 0) {
    engine.snapshot();
    engine.canvas.discardActiveObject();
    engine.canvas.remove(...doomed);
    engine.commit();
    ctx.onStatusRefresh();
  }
  return { deletedCount: doomed.length };
}

export async function canvasHistory(ctx: CanvasToolsContext, args: Json): Promise<Json> {
  const { engine } = ctx;
  const action = typeof args.action === 'string' ? args.action : 'undo';
  const raw = args.steps === undefined || args.steps === null ? 1 : Number(args.steps);
  const steps = Number.isFinite(raw) ? Math.min(20, Math.max(1, Math.trunc(raw))) : null;
  for (let i = 0; i < (steps ?? 0); i += 1) {
    if (action === 'redo') await engine.redo();
    else await engine.undo();
  }
  ctx.onStatusRefresh();
  return { action, steps };
}

export function canvasSetView(ctx: CanvasToolsContext, args: Json): Json {
  const { engine } = ctx;
  const background = args.background;
  if (typeof background === 'string' && !(PAPERS as readonly string[]).includes(background)) {
    throw new ArgumentError('Unsupported canvas background');
  }
  const zoom = args.reset_zoom === true ? undefined : numberAt(args.zoom, 'zoom');
  if (typeof background === 'string') engine.setBackground(background);
  if (args.reset_zoom === true) engine.resetZoom();
  else if (zoom !== undefined) {
    const { x, y } = engine.view;
    engine.setView({ zoom: Math.min(8, Math.max(0.1, zoom)), x, y });
  }
  if (args.fit_content === true) ctx.fitDrawing();
  return { background: engine.background, viewport: viewport(engine) };
}
