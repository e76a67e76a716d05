/**
 * What the diagram code knows about canvas objects: which are nodes, topics,
 * connectors and connector labels, and a node's geometry for routing.
 */
import { Group, Textbox, type FabricObject } from 'fabric';
import { driftpadFields, type ConnectionRecord } from '../document/properties';
import type { Box, Matrix, NodeGeometry, NodeShape } from './routing';

export const NODE_SHAPES: readonly NodeShape[] = ['rectangle', 'diamond', 'ellipse', 'circle'];

export type NodeGroup = Group & { driftpadNode: NodeShape; driftpadId: string };
export type Connector = FabricObject & { driftpadConnection: ConnectionRecord; driftpadId: string };

/** A node: a group whose first child is its body and second its label (broken ones count as bodies only). */
export function isNode(object: FabricObject | undefined | null): object is NodeGroup {
  const shape = object ? driftpadFields(object).driftpadNode : undefined;
  return !!object && object instanceof Group && typeof shape === 'string' && NODE_SHAPES.includes(shape);
}

export function isConnector(object: FabricObject | undefined | null): object is Connector {
  const connection = object ? driftpadFields(object).driftpadConnection : undefined;
  return !!connection && typeof connection === 'object';
}

export function isConnectorLabel(object: FabricObject | undefined | null): boolean {
  return !!object && typeof driftpadFields(object).driftpadConnectionLabel === 'string';
}

export function isMindTopic(object: FabricObject | undefined | null): object is NodeGroup {
  if (!isNode(object)) return false;
  const topic = driftpadFields(object).driftpadMindTopic;
  return !!topic && typeof topic === 'object';
}

export function isMindBranch(object: FabricObject | undefined | null): boolean {
  return isConnector(object) && object.driftpadConnection.mindBranch === true;
}

export function nodeBody(node: NodeGroup): FabricObject {
  return node.getObjects()[0];
}

export function nodeLabel(node: NodeGroup): Textbox | null {
  const label = node.getObjects()[1];
  return label instanceof Textbox ? label : null;
}

export function nodeTitle(node: NodeGroup): string {
  return nodeLabel(node)?.text ?? '';
}

export function sceneBox(object: FabricObject): Box {
  const r = object.getBoundingRect();
  return { left: r.left, top: r.top, right: r.left + r.width, bottom: r.top + r.height };
}

export function nodeGeometry(node: NodeGroup): NodeGeometry {
  const body = nodeBody(node) ?? node;
  return {
    id: node.driftpadId,
    shape: node.driftpadNode,
    matrix: body.calcTransformMatrix() as unknown as Matrix,
    width: body.width,
    height: body.height,
    box: sceneBox(node),
  };
}

/** Visible nodes from the top of the stacking order down. */
export function visibleNodes(objects: readonly FabricObject[]): NodeGroup[] {
  const nodes: NodeGroup[] = [];
  for (let i = objects.length - 1; i >= 0; i -= 1) {
    const object = objects[i];
    if (object.visible && isNode(object)) nodes.push(object);
  }
  return nodes;
}

export function byIdentity(objects: readonly FabricObject[]): Map<string, FabricObject> {
  const map = new Map<string, FabricObject>();
  for (const object of objects) {
    const id = driftpadFields(object).driftpadId;
    if (typeof id === 'string' && !map.has(id)) map.set(id, object);
  }
  return map;
}
