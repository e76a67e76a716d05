/**
 * `flowchart_create`: nodes and edges by key become flowchart nodes and
 * bound connectors, laid out along the longest path, added as one edit.
 */
import type { CanvasEngine } from '../engine/canvas-engine';
import { normalizeIdentities } from '../document/identity';
import { createConnector, FLOW_WIDTH, indexNodes } from '../diagrams/connectors';
import { NODE_SHAPES, nodeBody, type Connector, type NodeGroup } from '../diagrams/model';
import { NODE_DEFAULTS, NODE_STROKE, createNode, defaultNodeStyle } from '../diagrams/nodes';
import { anchorPoint, type NodeShape } from '../diagrams/routing';
import { ArgumentError, MAX_ITEMS, isRecord, listAt, nonBlank, numberAt, textAt, type Json } from './args';
import { edgeAnchors, layoutCentres, layoutOrigin, type Direction } from './flowchart-layout';

export const NO_NODES = 'flowchart_create 至少需要 1 个节点';
export const MIN_NODE = { width: 48, height: 40 };

interface NodeSpec {
  key: string;
  title: string;
  shape: NodeShape;
  width: number;
  height: number;
  x?: number;
  y?: number;
  fill?: string;
  stroke?: string;
  textColor?: string;
}

interface EdgeSpec { from: string; to: string; label?: string; fromPort: unknown; toPort: unknown; arrow: boolean }

const keyText = (value: unknown, path: string): string => {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  throw new ArgumentError(`${path} 必须是字符串`);
};

function readNode(item: unknown, i: number): NodeSpec {
  const at = (name: string) => `nodes[${i}].${name}`;
  if (!isRecord(item)) throw new ArgumentError(`nodes[${i}] 必须是对象`);
  const key = keyText(item.key, at('key'));
  const title = textAt(item.title, at('title')) ?? key;
  const shape = (NODE_SHAPES as readonly unknown[]).includes(item.shape) ? item.shape as NodeShape : 'rectangle';
  const width = numberAt(item.width, at('width'));
  const height = numberAt(item.height, at('height'));
  const colour = (name: string) => nonBlank(textAt(item[name], at(name)));
  return {
    key, title, shape,
    width: Math.max(MIN_NODE.width, width || NODE_DEFAULTS[shape].width),
    height: Math.max(MIN_NODE.height, height || NODE_DEFAULTS[shape].height),
    x: numberAt(item.x, at('x')), y: numberAt(item.y, at('y')),
    fill: colour('fill'), stroke: colour('stroke'), textColor: colour('textColor'),
  };
}

function readEdge(item: unknown, i: number): EdgeSpec {
  const at = (name: string) => `edges[${i}].${name}`;
  if (!isRecord(item)) throw new ArgumentError(`edges[${i}] 必须是对象`);
  const label = nonBlank(textAt(item.label, at('label')));
  return {
    from: keyText(item.from, at('from')), to: keyText(item.to, at('to')),
    ...(label ? { label } : {}), fromPort: item.fromPort, toPort: item.toPort, arrow: item.arrow !== false,
  };
}

export interface FlowchartResult { nodeIds: Record<string, string | null>; edgeCount: number }

/** Builds the flowchart; `fit` fits the view to the drawing afterwards. */
export function createFlowchart(engine: CanvasEngine, args: Json, fit: () => void): FlowchartResult {
  const nodes = listAt(args.nodes, 'nodes', NO_NODES).map(readNode);
  if (args.edges !== undefined && args.edges !== null && !Array.isArray(args.edges)) throw new ArgumentError('edges 必须是数组');
  const edgeList = Array.isArray(args.edges) ? args.edges : [];
  if (edgeList.length > MAX_ITEMS) throw new ArgumentError(`edges 一次最多 ${MAX_ITEMS} 项，收到 ${edgeList.length} 项`);
  const edges = edgeList.map(readEdge);
  const direction: Direction = args.direction === 'vertical' ? 'vertical' : 'horizontal';
  const clear = !!args.clear_existing;

  const { canvas } = engine;
  engine.snapshot();
  if (clear) {
    canvas.discardActiveObject();
    canvas.remove(...canvas.getObjects());
  }
  const bounds = engine.contentBounds();
  const centres = layoutCentres(nodes, edges, direction, layoutOrigin(bounds));

  const byKey = new Map<string, NodeGroup>();
  const made = nodes.map((spec, i) => {
    const base = defaultNodeStyle(spec.shape);
    const style = {
      ...base, fill: spec.fill ?? base.fill, stroke: spec.stroke ?? base.stroke, textColor: spec.textColor ?? base.textColor,
    };
    if (style.stroke === 'transparent') style.stroke = '';
    if (style.fill === 'transparent') style.fill = '';
    const centre = centres[i];
    const node = createNode(spec.shape, {
      left: centre.x - spec.width / 2, top: centre.y - spec.height / 2, width: spec.width, height: spec.height,
    }, style, spec.title);
    nodeBody(node)?.set({ selectable: false, evented: false });
    node.setPositionByOrigin(centre as never, 'center', 'center');
    node.setCoords();
    byKey.set(spec.key, node);
    return node;
  });
  normalizeIdentities([...canvas.getObjects(), ...made]);

  const index = indexNodes([...canvas.getObjects(), ...made]);
  const connectors: Connector[] = [];
  for (const edge of edges) {
    const from = byKey.get(edge.from);
    const to = byKey.get(edge.to);
    if (!from || !to) continue;
    const [startAnchor, endAnchor] = edgeAnchors(from.getCenterPoint(), to.getCenterPoint(), edge.fromPort, edge.toPort);
    const a = index.byId.get(from.driftpadId);
    const b = index.byId.get(to.driftpadId);
    if (!a || !b) continue;
    const start = anchorPoint(a, startAnchor);
    const end = anchorPoint(b, endAnchor);
    connectors.push(createConnector(
      { ...start, nodeId: from.driftpadId, anchor: startAnchor },
      { ...end, nodeId: to.driftpadId, anchor: endAnchor },
      { arrow: edge.arrow, color: NODE_STROKE, width: FLOW_WIDTH, ...(edge.label ? { title: edge.label } : {}) },
      index,
    ));
  }
  canvas.add(...connectors, ...made);
  engine.commit();
  if (args.fit_content !== false) fit();

  const nodeIds: Record<string, string | null> = {};
  for (const spec of nodes) nodeIds[spec.key] = byKey.get(spec.key)?.driftpadId ?? null;
  return { nodeIds, edgeCount: connectors.length };
}
