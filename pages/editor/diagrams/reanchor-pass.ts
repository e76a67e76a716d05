/**
 * Re-anchoring every connector, incrementally. A pass runs on every pointer
 * move of a drag, so it remembers each node's transform and each
 * connector's own state, and looks again only at connectors whose own state
 * changed, whose bound nodes changed, or whose route area met a node box
 * that changed (where it was or where it is now). Nothing moved: nothing is
 * routed, and only the transforms are compared.
 */
import type { Canvas, FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import { lockOnce, reanchorOne, routeAreaOf, type NodeIndex } from './connectors';
import { isConnector, nodeBody, nodeGeometry, visibleNodes, type Connector, type NodeGroup } from './model';
import type { Box, NodeGeometry } from './routing';

interface NodeEntry { key: unknown[]; geometry: NodeGeometry }

interface PassState {
  nodes: Map<NodeGroup, NodeEntry>;
  /** Node identities top-down, to notice stacking-order changes. */
  order: string[];
  index: NodeIndex | null;
}

const states = new WeakMap<Canvas, PassState>();
const connectorKeys = new WeakMap<FabricObject, unknown[]>();

/** Stores `v` at `key[i]`; answers whether it differed. Keys are kept and compared in place, so a pass where nothing moved allocates nothing per object. */
function put(key: unknown[], i: number, v: unknown): boolean {
  if (key[i] === v) return false;
  key[i] = v;
  return true;
}

/** Slots `recordOwn` takes. */
const OWN = 14;

/**
 * What an object's own matrix and size follow from (the fields the canvas
 * library keys its matrix cache on). Named reads: this runs for every
 * object on every drag step.
 */
function recordOwn(key: unknown[], at: number, o: FabricObject): boolean {
  let changed = put(key, at, o.top);
  changed = put(key, at + 1, o.left) || changed;
  changed = put(key, at + 2, o.width) || changed;
  changed = put(key, at + 3, o.height) || changed;
  changed = put(key, at + 4, o.scaleX) || changed;
  changed = put(key, at + 5, o.scaleY) || changed;
  changed = put(key, at + 6, o.angle) || changed;
  changed = put(key, at + 7, o.strokeWidth) || changed;
  changed = put(key, at + 8, o.skewX) || changed;
  changed = put(key, at + 9, o.skewY) || changed;
  changed = put(key, at + 10, o.flipX) || changed;
  changed = put(key, at + 11, o.flipY) || changed;
  changed = put(key, at + 12, o.originX) || changed;
  return put(key, at + 13, o.originY) || changed;
}

/** The transform chain above an object (groups, a selection), as one stamp per pass: it changes when any of it moved. */
class ParentStamps {
  private readonly seen = new Map<FabricObject, unknown>();
  private static readonly last = new WeakMap<FabricObject, { key: number[]; stamp: object }>();

  of(object: FabricObject): unknown {
    const parent = object.group;
    if (!parent) return null;
    let stamp = this.seen.get(parent);
    if (stamp === undefined) {
      const key = parent.transformMatrixKey(false);
      const last = ParentStamps.last.get(parent);
      if (last && last.key.length === key.length && last.key.every((v, i) => v === key[i])) stamp = last.stamp;
      else { stamp = {}; ParentStamps.last.set(parent, { key, stamp: stamp as object }); }
      this.seen.set(parent, stamp);
    }
    return stamp;
  }
}

/** Brings a node's key up to date: identity, shape, visibility, the node's and its body's own fields, the chain above. */
function refreshNodeKey(key: unknown[], node: NodeGroup, parents: ParentStamps): boolean {
  const body = nodeBody(node) ?? node;
  let changed = put(key, 0, node.driftpadId);
  changed = put(key, 1, node.driftpadNode) || changed;
  changed = put(key, 2, parents.of(node)) || changed;
  changed = put(key, 3, body) || changed;
  changed = recordOwn(key, 4, node) || changed;
  return recordOwn(key, 4 + OWN, body) || changed;
}

/** Brings a connector's key up to date: its own fields and chain, path offset and stored ends. */
function refreshConnectorKey(key: unknown[], connector: Connector, parents: ParentStamps): boolean {
  const c = connector.driftpadConnection;
  const offset = (connector as unknown as { pathOffset?: { x: number; y: number } }).pathOffset;
  let changed = recordOwn(key, 0, connector);
  changed = put(key, OWN, parents.of(connector)) || changed;
  changed = put(key, OWN + 1, offset?.x) || changed;
  changed = put(key, OWN + 2, offset?.y) || changed;
  changed = put(key, OWN + 3, c.start) || changed;
  changed = put(key, OWN + 4, c.start.x) || changed;
  changed = put(key, OWN + 5, c.start.y) || changed;
  changed = put(key, OWN + 6, c.start.nodeId) || changed;
  changed = put(key, OWN + 7, c.start.anchor) || changed;
  changed = put(key, OWN + 8, c.end) || changed;
  changed = put(key, OWN + 9, c.end.x) || changed;
  changed = put(key, OWN + 10, c.end.y) || changed;
  changed = put(key, OWN + 11, c.end.nodeId) || changed;
  changed = put(key, OWN + 12, c.end.anchor) || changed;
  changed = put(key, OWN + 13, c.geometry) || changed;
  changed = put(key, OWN + 14, c.route) || changed;
  return put(key, OWN + 15, c.arrow) || changed;
}

function sameKey(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
  return true;
}

const meets = (a: Box, b: Box) => a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;

/** Brings the node index up to date; answers the identities and boxes (old and new) of the nodes that changed. */
function refreshNodes(state: PassState, objects: readonly FabricObject[], parents: ParentStamps): { changedIds: Set<string>; changedBoxes: Box[] } {
  const changedIds = new Set<string>();
  const changedBoxes: Box[] = [];
  const seen = new Set<NodeGroup>();
  const topDown: NodeGeometry[] = [];
  const order: string[] = [];
  for (const node of visibleNodes(objects)) {
    seen.add(node);
    let entry = state.nodes.get(node);
    const fresh = !entry;
    if (!entry) { entry = { key: [], geometry: nodeGeometry(node) }; state.nodes.set(node, entry); }
    if (refreshNodeKey(entry.key, node, parents) || fresh) {
      if (!fresh) changedBoxes.push(entry.geometry.box);
      entry.geometry = fresh ? entry.geometry : nodeGeometry(node);
      changedBoxes.push(entry.geometry.box);
      changedIds.add(entry.geometry.id);
    }
    topDown.push(entry.geometry);
    order.push(entry.geometry.id);
  }
  for (const [node, entry] of state.nodes) {
    if (seen.has(node)) continue;
    state.nodes.delete(node);
    changedIds.add(entry.geometry.id);
    changedBoxes.push(entry.geometry.box);
  }
  // Routes take obstacles in stacking order, so a new order may change any of them.
  const reordered = !sameKey(state.order, order);
  if (reordered) for (const g of topDown) { changedIds.add(g.id); changedBoxes.push(g.box); }
  if (!state.index || changedIds.size > 0 || reordered) {
    const byId = new Map<string, NodeGeometry>();
    for (const g of topDown) if (!byId.has(g.id)) byId.set(g.id, g);
    state.index = { topDown, byId, boxes: topDown.map((g) => g.box).reverse() };
    state.order = order;
  }
  return { changedIds, changedBoxes };
}

function needsLook(connector: Connector, changedIds: Set<string>, changedBoxes: readonly Box[], parents: ParentStamps): boolean {
  let key = connectorKeys.get(connector);
  if (!key) { key = []; connectorKeys.set(connector, key); }
  if (refreshConnectorKey(key, connector, parents)) return true;
  const c = connector.driftpadConnection;
  if ((c.start.nodeId !== undefined && changedIds.has(c.start.nodeId)) || (c.end.nodeId !== undefined && changedIds.has(c.end.nodeId))) return true;
  if (changedBoxes.length === 0) return false;
  const area = routeAreaOf(connector);
  if (area === undefined || area === 'all') return true;
  return area !== null && changedBoxes.some((b) => meets(b, area));
}

/**
 * Every connector: ends to anchors, locks, routes where their inputs
 * changed. With `force` every connector is routed again. Answers the
 * connectors that were routed again (their labels need placing).
 */
export function reanchorAll(engine: CanvasEngine, force = false): Set<Connector> {
  const canvas = engine.canvas;
  const objects = canvas.getObjects();
  const rerouted = new Set<Connector>();
  let state = states.get(canvas);
  if (!state) { state = { nodes: new Map(), order: [], index: null }; states.set(canvas, state); }
  const parents = new ParentStamps();
  let changes: ReturnType<typeof refreshNodes> | null = null;
  for (const object of objects) {
    if (!isConnector(object)) continue;
    changes ??= refreshNodes(state, objects, parents);
    lockOnce(object);
    if (needsLook(object, changes.changedIds, changes.changedBoxes, parents) || force) {
      if (reanchorOne(object, state.index!, force)) rerouted.add(object);
      // Re-anchoring rewrites the stored ends (and routing the transform and path): the key follows.
      refreshConnectorKey(connectorKeys.get(object)!, object, parents);
    }
  }
  return rerouted;
}
