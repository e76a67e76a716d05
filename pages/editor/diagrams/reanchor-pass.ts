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

/** What an object's own matrix and size follow from (the fields the canvas library keys its matrix cache on). */
const OWN = ['top', 'left', 'width', 'height', 'scaleX', 'scaleY', 'angle', 'strokeWidth', 'skewX', 'skewY', 'flipX', 'flipY', 'originX', 'originY'] as const;

/**
 * Compares values into `key` from `at`, overwriting those that differ;
 * answers whether any did. Keys are kept and compared in place, so a pass
 * where nothing moved allocates nothing per object.
 */
function record(key: unknown[], at: number, values: ArrayLike<unknown>): boolean {
  let changed = false;
  for (let i = 0; i < values.length; i += 1) {
    if (key[at + i] !== values[i]) { key[at + i] = values[i]; changed = true; }
  }
  return changed;
}

function recordOwn(key: unknown[], at: number, object: FabricObject): boolean {
  let changed = false;
  const fields = object as unknown as Record<string, unknown>;
  for (let i = 0; i < OWN.length; i += 1) {
    const v = fields[OWN[i]];
    if (key[at + i] !== v) { key[at + i] = v; changed = true; }
  }
  return changed;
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
  let changed = record(key, 0, [node.driftpadId, node.driftpadNode, parents.of(node), body]);
  changed = recordOwn(key, 4, node) || changed;
  return recordOwn(key, 4 + OWN.length, body) || changed;
}

/** Brings a connector's key up to date: its own fields and chain, path offset and stored ends. */
function refreshConnectorKey(key: unknown[], connector: Connector, parents: ParentStamps): boolean {
  const c = connector.driftpadConnection;
  const offset = (connector as unknown as { pathOffset?: { x: number; y: number } }).pathOffset;
  let changed = recordOwn(key, 0, connector);
  return record(key, OWN.length, [
    parents.of(connector), offset?.x, offset?.y,
    c.start, c.start.x, c.start.y, c.start.nodeId, c.start.anchor,
    c.end, c.end.x, c.end.y, c.end.nodeId, c.end.anchor, c.geometry, c.route, c.arrow,
  ]) || changed;
}

const sameKey = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((v, i) => v === b[i]);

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
