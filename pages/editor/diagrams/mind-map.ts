/**
 * Mind maps: the central topic, child and sibling topics with their
 * branches, the automatic layout, and the subtree rules for copy and delete.
 */
import type { FabricObject } from 'fabric';
import { t } from '../../shared/i18n';
import type { CanvasEngine } from '../engine/canvas-engine';
import { driftpadFields } from '../document/properties';
import { switchTool } from '../tools/define-tool';
import { createConnector, indexNodes, type NodeIndex } from './connectors';
import { revealFlowNode } from './flow-ops';
import { byIdentity, isConnector, isConnectorLabel, isMindTopic, nodeGeometry, sceneBox, type NodeGroup } from './model';
import { createNode, styledNodeStyle } from './nodes';
import { anchorPoint } from './routing';
import { layoutMindTree, rootOf, type TopicBox } from './mind-tree';

export const BRANCH_STROKE = '#749a89';

function topicOf(node: NodeGroup): { parentId: string | null; order: number } {
  return driftpadFields(node).driftpadMindTopic!;
}

function topicsOn(engine: CanvasEngine): NodeGroup[] {
  return engine.canvas.getObjects().filter(isMindTopic);
}

/** A central topic (no parent) or a branch topic, centred on a scene point. */
export function createTopic(central: boolean, centre: { x: number; y: number }, title: string, parentId: string | null, order: number): NodeGroup {
  const [width, height] = central ? [168, 58] : [146, 48];
  const style = central ? styledNodeStyle('teal', 0.32) : styledNodeStyle('sage', 0.12);
  const node = createNode('rectangle', { left: centre.x - width / 2, top: centre.y - height / 2, width, height }, style, title);
  driftpadFields(node).driftpadMindTopic = { parentId, order };
  return node;
}

export function createBranch(engine: CanvasEngine, parent: NodeGroup, child: NodeGroup): FabricObject {
  return branchConnector(parent, child, indexNodes(engine.canvas.getObjects()));
}

/** The branch from a parent topic's right anchor to a child's left one, routed around the indexed nodes. */
export function branchConnector(parent: NodeGroup, child: NodeGroup, nodes: NodeIndex): FabricObject {
  const p = nodes.byId.get(parent.driftpadId); const c = nodes.byId.get(child.driftpadId);
  const from = p ? anchorPoint(p, 1) : parent.getCenterPoint();
  const to = c ? anchorPoint(c, 3) : child.getCenterPoint();
  return createConnector(
    { x: from.x, y: from.y, nodeId: parent.driftpadId, anchor: 1 },
    { x: to.x, y: to.y, nodeId: child.driftpadId, anchor: 3 },
    { arrow: false, color: BRANCH_STROKE, width: 2, colorToken: 'sage', mindBranch: true }, nodes,
  );
}

/**
 * A new mind map off the canvas: a central topic centred on `centre` and its
 * children laid out by the tree layout, joined by branches. Objects in the
 * stacking order the page adds them: branches, the central topic, the children.
 */
export function buildMindMap(centre: { x: number; y: number }, rootTitle: string, childTitles: readonly string[]): { objects: FabricObject[]; root: NodeGroup } {
  const root = createTopic(true, centre, rootTitle, null, 0);
  const children = childTitles.map((title, order) => createTopic(false, centre, title, root.driftpadId, order));
  const boxes: TopicBox[] = [root, ...children].map((node) => {
    const { width, height } = nodeGeometry(node);
    const c = node.getCenterPoint();
    const { parentId, order } = topicOf(node);
    return { id: node.driftpadId, parentId, order, left: c.x - width / 2, top: c.y - height / 2, width, height };
  });
  const laid = layoutMindTree(boxes, root.driftpadId);
  children.forEach((node, i) => {
    const at = laid.get(node.driftpadId)!;
    const { width, height } = boxes[i + 1];
    node.setPositionByOrigin({ x: at.left + width / 2, y: at.top + height / 2 } as never, 'center', 'center');
    node.setCoords();
  });
  const index = indexNodes([root, ...children]);
  return { objects: [...children.map((child) => branchConnector(root, child, index)), root, ...children], root };
}

/** Places a central topic centred on a scene point and returns it. */
export function placeMindRoot(engine: CanvasEngine, point: { x: number; y: number }): NodeGroup {
  const node = createTopic(true, point, t('mind.root'), null, 0);
  engine.snapshot();
  engine.canvas.add(node);
  engine.rederiveColors([node]);
  switchTool(engine, 'select');
  engine.select([node]);
  engine.commit();
  return node;
}

/** Lays out the tree that `topicId` belongs to from its root. */
export function layoutTreeOf(engine: CanvasEngine, topicId: string): void {
  const topics = topicsOn(engine);
  const byId = new Map(topics.map((n) => [n.driftpadId, n]));
  const rootId = rootOf(topicId, (id) => {
    const node = byId.get(id);
    return node ? topicOf(node).parentId : null;
  });
  const boxes: TopicBox[] = topics.map((n) => {
    const b = sceneBox(n);
    const topic = topicOf(n);
    return { id: n.driftpadId, parentId: topic.parentId, order: topic.order, left: b.left, top: b.top, width: b.right - b.left, height: b.bottom - b.top };
  });
  const laid = layoutMindTree(boxes, rootId);
  const boxById = new Map(boxes.map((b) => [b.id, b]));
  for (const [id, at] of laid) {
    const node = byId.get(id)!;
    const box = boxById.get(id)!;
    node.set({ left: node.left + at.left - box.left, top: node.top + at.top - box.top });
    node.setCoords();
  }
}

/** Adds a child or sibling of the selected topic; returns it (the page opens its title editor). */
export function addMindTopic(engine: CanvasEngine, kind: 'child' | 'sibling', title?: string): NodeGroup | null {
  if (engine.tool !== 'select' || engine.restoring) return null;
  const selected = engine.selectedObjects();
  if (selected.length !== 1 || !isMindTopic(selected[0])) return null;
  const current = selected[0];
  const topics = topicsOn(engine);
  const byId = new Map(topics.map((n) => [n.driftpadId, n]));
  const parentId = kind === 'child' ? current.driftpadId : topicOf(current).parentId;
  const parent = parentId ? byId.get(parentId) : undefined;
  if (!parent) return null;
  const siblings = topics.filter((n) => topicOf(n).parentId === parent.driftpadId)
    .sort((p, q) => topicOf(p).order - topicOf(q).order);
  const at = kind === 'sibling' ? siblings.indexOf(current) + 1 : siblings.length;
  const centre = parent.getCenterPoint();
  const node = createTopic(false, { x: centre.x + 300, y: centre.y }, title ?? t('mind.topic'), parent.driftpadId, at);
  engine.snapshot();
  engine.canvas.discardActiveObject();
  siblings.splice(at, 0, node);
  siblings.forEach((n, i) => { topicOf(n).order = i; });
  engine.canvas.add(node);
  engine.rederiveColors([node]);
  layoutTreeOf(engine, parent.driftpadId);
  const branch = createBranch(engine, parent, node);
  engine.canvas.remove(node);
  engine.canvas.add(branch, node);
  engine.select([node]);
  revealFlowNode(engine, node);
  engine.commit();
  return node;
}

function descendants(engine: CanvasEngine, ids: Set<string>): Set<string> {
  const topics = topicsOn(engine);
  const out = new Set(ids);
  let grew = true;
  while (grew) {
    grew = false;
    for (const n of topics) {
      const parent = topicOf(n).parentId;
      if (parent && out.has(parent) && !out.has(n.driftpadId)) {
        out.add(n.driftpadId);
        grew = true;
      }
    }
  }
  return out;
}

function withLabels(objects: FabricObject[], all: readonly FabricObject[]): FabricObject[] {
  const ids = new Set(objects.filter(isConnector).map((c) => c.driftpadId));
  const set = new Set(objects);
  for (const o of all) if (isConnectorLabel(o) && ids.has(driftpadFields(o).driftpadConnectionLabel!)) set.add(o);
  return all.filter((o) => set.has(o));
}

/**
 * What copying or duplicate-dragging a selection takes: topics bring their
 * subtrees and the branches between included topics; titled connectors
 * bring their labels. Stacking order.
 */
export function expandForCopy(objects: FabricObject[], engine: CanvasEngine): FabricObject[] {
  const all = engine.canvas.getObjects();
  const topicIds = new Set(objects.filter(isMindTopic).map((n) => n.driftpadId));
  if (topicIds.size === 0) return withLabels(objects, all);
  const included = descendants(engine, topicIds);
  const chosen = new Set(objects);
  for (const o of all) {
    if (isMindTopic(o) && included.has(o.driftpadId)) chosen.add(o);
    if (isConnector(o) && o.driftpadConnection.mindBranch
      && included.has(o.driftpadConnection.start.nodeId ?? '') && included.has(o.driftpadConnection.end.nodeId ?? '')) chosen.add(o);
  }
  return withLabels([...chosen], all);
}

/** Deleting topics takes their descendants and every branch ending at one of them. */
export function expandForDelete(objects: FabricObject[], engine: CanvasEngine): FabricObject[] {
  const all = engine.canvas.getObjects();
  const topicIds = new Set(objects.filter(isMindTopic).map((n) => n.driftpadId));
  const doomed = new Set(objects);
  if (topicIds.size > 0) {
    const included = descendants(engine, topicIds);
    for (const o of all) {
      if (isMindTopic(o) && included.has(o.driftpadId)) doomed.add(o);
      if (isConnector(o) && o.driftpadConnection.mindBranch && included.has(o.driftpadConnection.end.nodeId ?? '')) doomed.add(o);
    }
  }
  return withLabels([...doomed], all);
}

/** Re-lays out each tree that lost topics and whose root remains. */
export function afterDelete(removed: FabricObject[], engine: CanvasEngine): void {
  const remaining = byIdentity(topicsOn(engine));
  const parents = new Set<string>();
  for (const o of removed) {
    if (!isMindTopic(o)) continue;
    const parent = topicOf(o).parentId;
    if (parent && remaining.has(parent)) parents.add(parent);
  }
  const done = new Set<string>();
  for (const parent of parents) {
    const topics = topicsOn(engine);
    const byId = new Map(topics.map((n) => [n.driftpadId, n]));
    const root = rootOf(parent, (id) => (byId.get(id) ? topicOf(byId.get(id)!).parentId : null));
    // Close the gaps in the parent's order before laying out.
    const children = topics.filter((n) => topicOf(n).parentId === parent).sort((p, q) => topicOf(p).order - topicOf(q).order);
    children.forEach((n, i) => { topicOf(n).order = i; });
    if (done.has(root)) continue;
    done.add(root);
    layoutTreeOf(engine, root);
  }
}
