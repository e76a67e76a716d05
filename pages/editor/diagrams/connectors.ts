/**
 * Connector objects on the canvas: building them, keeping bound ends on
 * their nodes' anchors, re-routing only when a route's inputs changed, the
 * locks that keep bound connectors in place, and the two end handles.
 */
import type { CanvasEngine } from '../engine/canvas-engine';
import { tokenColor } from '../document/colors';
import { Control, Path, Point as FabricPoint, type FabricObject, type TPointerEvent, type Transform } from 'fabric';
import type { ConnectionEnd, ConnectionRecord } from '../document/properties';
import {
  apply, endDirection, grow, invert, obstacleMargin, route, routePath, snapEnd,
  type Anchor, type Box, type Endpoint, type Matrix, type NodeGeometry, type Point, type RouteEnd,
} from './routing';
import { isConnector, isMindBranch, nodeGeometry, visibleNodes, type Connector } from './model';
import { driftpadFields } from '../document/properties';

export const FLOW_WIDTH = 1.5;

/**
 * The arrows a flowchart makes by itself (next steps, port drags): the ink
 * smart colour, so they stay visible on dark and slate paper.
 */
export function flowArrowOptions(engine: CanvasEngine): ConnectorOptions {
  return { arrow: true, color: tokenColor('ink', engine.colorContext), width: FLOW_WIDTH, colorToken: 'ink' };
}
const LOCAL_MARGIN = 80;

/**
 * Where a route's inputs can change: node boxes meeting `area` (already
 * grown by the obstacle margin), or any node box at all (`'all'`), or none
 * (`null`, both ends free).
 */
export type RouteArea = Box | 'all' | null;

/** Last route inputs, family and the area they came from, per connector; memory only. */
const memory = new WeakMap<FabricObject, { key: string; family: string; area: RouteArea; reach?: Box }>();

/** The area a connector's last route depends on; undefined when it has not been routed. */
export function routeAreaOf(connector: FabricObject): RouteArea | undefined {
  return memory.get(connector)?.area;
}

/** The nodes of one re-anchoring pass, measured once. */
export interface NodeIndex {
  /** Top of the stacking order first (for snapping). */
  topDown: NodeGeometry[];
  byId: Map<string, NodeGeometry>;
  /** Stacking order, bottom first. */
  boxes: Box[];
}

export function indexNodes(objects: readonly FabricObject[]): NodeIndex {
  const topDown = visibleNodes(objects).map(nodeGeometry);
  const byId = new Map<string, NodeGeometry>();
  for (const g of topDown) if (!byId.has(g.id)) byId.set(g.id, g);
  return { topDown, byId, boxes: topDown.map((g) => g.box).reverse() };
}

const endpoint = (e: Endpoint): ConnectionEnd => (e.nodeId !== undefined && e.anchor !== undefined
  ? { x: e.x, y: e.y, nodeId: e.nodeId, anchor: e.anchor } : { x: e.x, y: e.y });

/** Path data space (parent space) to scene: through the path offset and the object's full transform. */
function pathToScene(connector: FabricObject): (p: Point) => Point {
  const m = connector.calcTransformMatrix() as unknown as Matrix;
  const offset = (connector as Path).pathOffset ?? { x: 0, y: 0 };
  return (p) => apply(m, { x: p.x - offset.x, y: p.y - offset.y });
}

/** Where the connector's ends are drawn now, so a moved free connector keeps its moved ends. */
export function visualEnds(connector: Connector): [Point, Point] {
  const conn = connector.driftpadConnection;
  const toScene = pathToScene(connector);
  if (Array.isArray(conn.geometry) && conn.geometry.length === 2) return [toScene(conn.geometry[0]), toScene(conn.geometry[1])];
  const path = (connector as unknown as Path).path ?? [];
  const first = path[0] as unknown as number[] | undefined;
  const last = path[path.length - 1] as unknown as number[] | undefined;
  if (first && last && first.length >= 3 && last.length >= 3) {
    return [toScene({ x: first[first.length - 2], y: first[first.length - 1] }), toScene({ x: last[last.length - 2], y: last[last.length - 1] })];
  }
  return [{ x: conn.start.x, y: conn.start.y }, { x: conn.end.x, y: conn.end.y }];
}

function routeEnd(e: Endpoint, nodes: NodeIndex): RouteEnd {
  if (e.nodeId === undefined || e.anchor === undefined) return { x: e.x, y: e.y };
  return { x: e.x, y: e.y, dir: endDirection(e.anchor, nodes.byId.get(e.nodeId)) };
}

/** Families whose route names the region it depends on (`Route.reach`). */
const REACH_FAMILIES = new Set(['straight', 'aligned', 'obstacle-route']);

const usesReach = (family: string | undefined): boolean => family !== undefined && REACH_FAMILIES.has(family);

/**
 * The inputs a route depends on. Only node boxes that can touch the route
 * are named: those in the region the last route said it depends on, or
 * (for the candidate families) those meeting the box of its stubs and nearby
 * nodes; so moving an unrelated node does not re-route every bound connector.
 */
function inputKey(start: Endpoint, end: Endpoint, width: number, nodes: NodeIndex, family: string | undefined,
  reach: Box | undefined): { key: string; area: RouteArea } {
  const r3 = (v: number) => Math.round(v * 1000) / 1000;
  const ends = [r3(start.x), r3(start.y), start.nodeId ?? null, start.anchor ?? null, r3(end.x), r3(end.y), end.nodeId ?? null, end.anchor ?? null];
  if (start.nodeId === undefined && end.nodeId === undefined) return { key: JSON.stringify([ends, width, '']), area: null };
  const margin = obstacleMargin(width);
  let area: RouteArea = 'all';
  if (usesReach(family) && reach) {
    // Grown boxes meeting the reach are raw boxes meeting the reach grown by the margin.
    area = grow(reach, margin);
  } else if (family !== 'obstacle-route') {
    const h = Math.max(24, 3 * width + 14);
    const stubs = [start, end].map((e) => {
      const dir = e.anchor !== undefined ? endDirection(e.anchor, e.nodeId ? nodes.byId.get(e.nodeId) : undefined) : { x: 0, y: 0 };
      return { x: e.x + dir.x * h, y: e.y + dir.y * h };
    });
    let around = grow({
      left: Math.min(stubs[0].x, stubs[1].x, start.x, end.x), top: Math.min(stubs[0].y, stubs[1].y, start.y, end.y),
      right: Math.max(stubs[0].x, stubs[1].x, start.x, end.x), bottom: Math.max(stubs[0].y, stubs[1].y, start.y, end.y),
    }, LOCAL_MARGIN + margin);
    // Boxes near the stubs widen the area their edges can send a candidate through; boxes meeting that area count.
    const first = grow(around, margin);
    for (const b of nodes.boxes) {
      if (!meets(b, first)) continue;
      around = { left: Math.min(around.left, b.left - margin), top: Math.min(around.top, b.top - margin), right: Math.max(around.right, b.right + margin), bottom: Math.max(around.bottom, b.bottom + margin) };
    }
    area = grow(around, margin);
  }
  // Two running sums stand for the list of boxes: cheaper than its text on every pointer move.
  let count = 0; let h1 = 0; let h2 = 0;
  const mix = (v: number) => {
    h1 = (h1 * 31 + r3(v)) % 1e12;
    h2 = (h2 + r3(v) * (h1 % 997 + 1)) % 1e12;
  };
  for (const b of nodes.boxes) {
    if (area !== 'all' && !meets(b, area)) continue;
    count += 1;
    mix(b.left); mix(b.top); mix(b.right); mix(b.bottom);
  }
  return { key: JSON.stringify([ends, width, count, h1, h2]), area };
}

const meets = (b: Box, a: Box) => b.left <= a.right && b.right >= a.left && b.top <= a.bottom && b.bottom >= a.top;

const grown = new WeakMap<NodeIndex, Map<number, Box[]>>();

/** The index's node boxes grown by a margin, made once per index and margin. */
function grownBoxes(nodes: NodeIndex, margin: number): Box[] {
  let byMargin = grown.get(nodes);
  if (!byMargin) { byMargin = new Map(); grown.set(nodes, byMargin); }
  let boxes = byMargin.get(margin);
  if (!boxes) { boxes = nodes.boxes.map((b) => grow(b, margin)); byMargin.set(margin, boxes); }
  return boxes;
}

/** Bound connectors stay put and show no borders; no connector scales or rotates; branches are not touched at all. */
export function applyConnectorLocks(connector: Connector): void {
  const conn = connector.driftpadConnection;
  const bound = conn.start.nodeId !== undefined || conn.end.nodeId !== undefined;
  if (isMindBranch(connector)) {
    connector.set({ selectable: false, evented: false, hasControls: false, hasBorders: false });
  } else {
    connector.set({
      lockMovementX: bound, lockMovementY: bound, lockScalingX: true, lockScalingY: true, lockRotation: true,
      lockSkewingX: true, lockSkewingY: true, hasBorders: !bound, hasControls: true,
    });
    connector.controls = END_CONTROLS;
  }
  connector.set({ perPixelTargetFind: true, padding: 8 });
}

/** Writes a route into the connector: ends, geometry and route in its parent space, path rebuilt, transform reset. */
function applyRoute(connector: Connector, start: Endpoint, end: Endpoint, points: Point[]): void {
  const conn = connector.driftpadConnection;
  const parent = connector.group ? invert(connector.group.calcTransformMatrix() as unknown as Matrix) : null;
  const local = (p: Point): Point => (parent ? apply(parent, p) : { x: p.x, y: p.y });
  conn.start = endpoint(start);
  conn.end = endpoint(end);
  conn.geometry = [local(start), local(end)];
  conn.route = points.map(local);
  connector.set({ scaleX: 1, scaleY: 1, angle: 0, skewX: 0, skewY: 0, flipX: false, flipY: false });
  (connector as unknown as Path)._setPath(routePath(conn.route, conn.arrow, connector.strokeWidth) as never, true);
  connector.setCoords();
  connector.dirty = true;
}

/**
 * Brings one connector up to date: bound ends to their anchors (a missing
 * node frees the end where it is drawn), locks, and a new route when its
 * inputs changed. `override` replaces one end (an end being dragged).
 * Answers whether the connector was routed again.
 */
export function reanchorOne(connector: Connector, nodes: NodeIndex, force = false,
  override?: { which: 'start' | 'end'; end: Endpoint }): boolean {
  const conn = connector.driftpadConnection;
  const [visualStart, visualEnd] = visualEnds(connector);
  const resolve = (stored: ConnectionEnd, visual: Point): Endpoint => {
    if (stored.nodeId !== undefined && stored.anchor !== undefined) {
      const node = nodes.byId.get(stored.nodeId);
      if (node) {
        const p = anchorOf(node, stored.anchor);
        return { x: p.x, y: p.y, nodeId: stored.nodeId, anchor: stored.anchor };
      }
    }
    return { x: visual.x, y: visual.y };
  };
  let start = resolve(conn.start, visualStart);
  let end = resolve(conn.end, visualEnd);
  if (override?.which === 'start') start = override.end;
  if (override?.which === 'end') end = override.end;
  const moved = Math.hypot(start.x - conn.start.x, start.y - conn.start.y) >= 0.01 || Math.hypot(end.x - conn.end.x, end.y - conn.end.y) >= 0.01
    || Math.hypot(visualStart.x - start.x, visualStart.y - start.y) >= 0.01 || Math.hypot(visualEnd.x - end.x, visualEnd.y - end.y) >= 0.01;
  const bindingChanged = conn.start.nodeId !== start.nodeId || conn.end.nodeId !== end.nodeId
    || conn.start.anchor !== start.anchor || conn.end.anchor !== end.anchor;
  conn.start = endpoint(start);
  conn.end = endpoint(end);
  if (bindingChanged) applyConnectorLocks(connector);
  const remembered = memory.get(connector);
  const inputs = inputKey(start, end, connector.strokeWidth, nodes, remembered?.family, remembered?.reach);
  if (!force && !moved && remembered?.key === inputs.key && Array.isArray(conn.route)) {
    remembered.area = inputs.area;
    return false;
  }
  const obstacles = grownBoxes(nodes, obstacleMargin(connector.strokeWidth));
  const result = route({
    start: routeEnd(start, nodes), end: routeEnd(end, nodes), obstacles, width: connector.strokeWidth,
    preferredFamily: remembered?.family,
  });
  applyRoute(connector, start, end, result.points);
  // The key names the boxes in the region the new route depends on, when it named one.
  const sameKind = !usesReach(remembered?.family) && !usesReach(result.family);
  memory.set(connector, {
    ...(sameKind ? inputs : inputKey(start, end, connector.strokeWidth, nodes, result.family, result.reach)),
    family: result.family, reach: result.reach,
  });
  return true;
}

function anchorOf(node: NodeGeometry, anchor: Anchor): Point {
  const w = node.width / 2; const h = node.height / 2;
  const local = [{ x: 0, y: -h }, { x: w, y: 0 }, { x: 0, y: h }, { x: -w, y: 0 }][anchor];
  return apply(node.matrix, local);
}

const lockedOnce = new WeakSet<FabricObject>();

/** Locks a connector read from a file once, before its first re-anchoring. */
export function lockOnce(connector: Connector): void {
  if (lockedOnce.has(connector)) return;
  lockedOnce.add(connector);
  applyConnectorLocks(connector);
}

export interface ConnectorOptions {
  arrow: boolean;
  color: string;
  width: number;
  colorToken?: string | null;
  title?: string;
  mindBranch?: boolean;
}

/** A new connector between two ends, routed around the nodes now on the canvas. */
export function createConnector(start: Endpoint, end: Endpoint, options: ConnectorOptions, nodes: NodeIndex): Connector {
  const connection: ConnectionRecord = {
    start: endpoint(start), end: endpoint(end), arrow: options.arrow, geometry: [{ x: start.x, y: start.y }, { x: end.x, y: end.y }],
  };
  if (options.title) connection.title = options.title;
  if (options.mindBranch) connection.mindBranch = true;
  const path = new Path('M 0 0', {
    stroke: options.color, strokeWidth: options.width, fill: '', strokeLineCap: 'round', strokeLineJoin: 'round',
    originX: 'center', originY: 'center',
    driftpadKind: 'shape', driftpadConnection: connection,
    ...(options.colorToken !== undefined ? { driftpadColorToken: options.colorToken } : {}),
  }) as unknown as Connector;
  lockOnce(path);
  reanchorOne(path, nodes, true);
  return path;
}

/** A connector between anchors of two nodes, routed around the indexed nodes. */
export function connectNodes(from: FabricObject, fromAnchor: Anchor, to: FabricObject, toAnchor: Anchor, options: ConnectorOptions, nodes: NodeIndex): Connector {
  const a = nodes.byId.get((from as Connector).driftpadId);
  const b = nodes.byId.get((to as Connector).driftpadId);
  if (!a || !b) throw new Error('both ends must be indexed nodes');
  const p = anchorOf(a, fromAnchor);
  const q = anchorOf(b, toAnchor);
  return createConnector({ x: p.x, y: p.y, nodeId: a.id, anchor: fromAnchor }, { x: q.x, y: q.y, nodeId: b.id, anchor: toAnchor }, options, nodes);
}

// ---- end handles ----------------------------------------------------------------

/** Dragging an end handle: snap, set that end, re-route. */
function endControl(which: 'start' | 'end'): Control {
  return new Control({
    x: 0, y: 0, sizeX: 14, sizeY: 14, touchSizeX: 28, touchSizeY: 28, cursorStyle: 'crosshair', actionName: 'moveEnd',
    positionHandler(_dim, _matrix, object) {
      const p = (object as Connector).driftpadConnection[which];
      const vpt = object.canvas?.viewportTransform ?? [1, 0, 0, 1, 0, 0];
      return new FabricPoint(p.x, p.y).transform(vpt);
    },
    actionHandler(_event: TPointerEvent, transform: Transform, x: number, y: number) {
      const connector = transform.target as Connector;
      const canvas = connector.canvas;
      if (!canvas) return false;
      const nodes = indexNodes(canvas.getObjects());
      const previous = connector.driftpadConnection[which];
      const snapped = snapEnd({ x, y }, canvas.getZoom(), nodes.topDown, previous);
      reanchorOne(connector, nodes, false, { which, end: snapped });
      canvas.fire('driftpad:connector-moved' as never, { target: connector } as never);
      return true;
    },
    render(ctx, left, top) {
      ctx.save();
      ctx.beginPath();
      ctx.arc(left, top, 6, 0, Math.PI * 2);
      ctx.fillStyle = '#ffffff';
      ctx.fill();
      ctx.lineWidth = 2;
      ctx.strokeStyle = '#6366f1';
      ctx.stroke();
      ctx.restore();
    },
  });
}

const END_CONTROLS: Record<string, Control> = { start: endControl('start'), end: endControl('end') };

/** Scene point of a connector end, for tests and tools. */
export function connectorEnds(connector: Connector): [Point, Point] {
  const c = connector.driftpadConnection;
  return [{ x: c.start.x, y: c.start.y }, { x: c.end.x, y: c.end.y }];
}


/** Connectors bound to any of `moved` at either end, with their labels: what a drag of those objects redraws. */
export function boundToMoved(moved: readonly FabricObject[], objects: readonly FabricObject[]): FabricObject[] {
  const ids = new Set<string>();
  for (const object of moved) {
    const id = driftpadFields(object).driftpadId;
    if (typeof id === 'string') ids.add(id);
  }
  const connectorIds = new Set<string>();
  const found: FabricObject[] = [];
  for (const object of objects) {
    if (!isConnector(object)) continue;
    const c = object.driftpadConnection;
    if (ids.has(c.start.nodeId ?? '') || ids.has(c.end.nodeId ?? '') || ids.has(object.driftpadId)) {
      connectorIds.add(object.driftpadId);
      found.push(object);
    }
  }
  if (connectorIds.size === 0) return found;
  for (const object of objects) {
    if (connectorIds.has(driftpadFields(object).driftpadConnectionLabel ?? '')) found.push(object);
  }
  return found;
}
