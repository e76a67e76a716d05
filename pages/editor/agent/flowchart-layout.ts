/**
 * Where `flowchart_create` puts nodes and which anchors its edges use:
 * layers along the longest path, rows within a layer, fixed steps from an
 * origin. Pure, so the layout is tested as a table.
 */
import type { Anchor } from '../diagrams/routing';

export interface LayoutNode { key: string; x?: number; y?: number }
export interface LayoutEdge { from: string; to: string }
export type Direction = 'horizontal' | 'vertical';
export interface Point { x: number; y: number }

export const EMPTY_ORIGIN: Point = { x: 120, y: 160 };
export const CONTENT_GAP = 120;
export const STEPS: Record<Direction, { layer: number; row: number }> = {
  horizontal: { layer: 260, row: 160 },
  vertical: { layer: 160, row: 240 },
};

/**
 * Longest-path layers: every key starts at 0 and each pass raises an edge's
 * end past its start, once per node. On a cycle the layers keep climbing
 * with every pass, which the pass count bounds.
 */
export function longestPathLayers(nodes: readonly LayoutNode[], edges: readonly LayoutEdge[]): Map<string, number> {
  const layers = new Map<string, number>();
  for (const node of nodes) layers.set(node.key, 0);
  for (let pass = 0; pass < nodes.length; pass += 1) {
    for (const edge of edges) {
      const from = layers.get(edge.from);
      const to = layers.get(edge.to);
      if (from === undefined || to === undefined) continue;
      if (from + 1 > to) layers.set(edge.to, from + 1);
    }
  }
  return layers;
}

/** Row of each key: how many earlier nodes share its layer (a repeated key keeps the later node's row). */
export function rowsInLayers(nodes: readonly LayoutNode[], layers: ReadonlyMap<string, number>): Map<string, number> {
  const rows = new Map<string, number>();
  const filled = new Map<number, number>();
  for (const node of nodes) {
    const layer = layers.get(node.key) ?? 0;
    const row = filled.get(layer) ?? 0;
    filled.set(layer, row + 1);
    rows.set(node.key, row);
  }
  return rows;
}

/** Each node's centre, in input order; a given x or y replaces its coordinate. */
export function layoutCentres(nodes: readonly LayoutNode[], edges: readonly LayoutEdge[], direction: Direction, origin: Point): Point[] {
  const layers = longestPathLayers(nodes, edges);
  const rows = rowsInLayers(nodes, layers);
  const step = STEPS[direction];
  return nodes.map((node) => {
    const layer = layers.get(node.key) ?? 0;
    const row = rows.get(node.key) ?? 0;
    const x = direction === 'horizontal' ? origin.x + layer * step.layer : origin.x + row * step.row;
    const y = direction === 'horizontal' ? origin.y + row * step.row : origin.y + layer * step.layer;
    return { x: node.x ?? x, y: node.y ?? y };
  });
}

/** The origin beside what is already drawn, or the fixed one on an empty canvas. */
export function layoutOrigin(content: { right: number; top: number } | null): Point {
  return content ? { x: content.right + CONTENT_GAP, y: content.top } : { ...EMPTY_ORIGIN };
}

const isAnchor = (value: unknown): value is Anchor => value === 0 || value === 1 || value === 2 || value === 3;

/** The anchors an edge leaves and enters by: facing each other along the larger offset, unless given. */
export function edgeAnchors(from: Point, to: Point, fromPort?: unknown, toPort?: unknown): [Anchor, Anchor] {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  let anchors: [Anchor, Anchor];
  if (Math.abs(dx) >= Math.abs(dy)) anchors = dx >= 0 ? [1, 3] : [3, 1];
  else anchors = dy >= 0 ? [2, 0] : [0, 2];
  return [isAnchor(fromPort) ? fromPort : anchors[0], isAnchor(toPort) ? toPort : anchors[1]];
}
