import { describe, expect, it } from 'vitest';
import { edgeAnchors, layoutCentres, layoutOrigin, longestPathLayers, type LayoutEdge, type LayoutNode } from './flowchart-layout';

const nodes = (...keys: string[]): LayoutNode[] => keys.map((key) => ({ key }));
const edges = (...pairs: string[]): LayoutEdge[] => pairs.map((pair) => ({ from: pair[0], to: pair[1] }));
const ORIGIN = { x: 120, y: 160 };

describe('longest-path layers', () => {
  it.each([
    { name: 'a chain with a shortcut', nodes: nodes('a', 'b', 'c'), edges: edges('ab', 'ac', 'bc'), layers: { a: 0, b: 1, c: 2 } },
    { name: 'a cycle keeps climbing for one pass per node', nodes: nodes('a', 'b', 'c'), edges: edges('ab', 'ac', 'bc', 'ca'), layers: { a: 9, b: 7, c: 8 } },
    { name: 'edges to unknown keys are ignored', nodes: nodes('a', 'b'), edges: edges('ax', 'xb', 'ab'), layers: { a: 0, b: 1 } },
    { name: 'a self-loop', nodes: nodes('a', 'b'), edges: edges('aa'), layers: { a: 2, b: 0 } },
    { name: 'edges listed backwards still settle', nodes: nodes('a', 'b', 'c', 'd'), edges: edges('cd', 'bc', 'ab'), layers: { a: 0, b: 1, c: 2, d: 3 } },
  ])('$name', ({ nodes, edges, layers }) => {
    expect(Object.fromEntries(longestPathLayers(nodes, edges))).toEqual(layers);
  });
});

describe('centres', () => {
  it.each([
    { name: 'a, b, c in a row', direction: 'horizontal' as const, nodes: nodes('a', 'b', 'c'), edges: edges('ab', 'ac', 'bc'),
      centres: [[120, 160], [380, 160], [640, 160]] },
    { name: 'two unconnected nodes side by side, vertical', direction: 'vertical' as const, nodes: nodes('a', 'b'), edges: [],
      centres: [[120, 160], [360, 160]] },
    { name: 'a branch fans out into rows', direction: 'horizontal' as const, nodes: nodes('s', 'y', 'n'), edges: edges('sy', 'sn'),
      centres: [[120, 160], [380, 160], [380, 320]] },
    { name: 'a vertical chain steps down', direction: 'vertical' as const, nodes: nodes('a', 'b'), edges: edges('ab'),
      centres: [[120, 160], [120, 320]] },
    { name: 'a given x keeps the computed y', direction: 'horizontal' as const, nodes: [{ key: 'a' }, { key: 'b', x: 999 }], edges: edges('ab'),
      centres: [[120, 160], [999, 160]] },
    { name: 'a repeated key shares the later node\'s row', direction: 'horizontal' as const, nodes: nodes('a', 'b', 'a'), edges: [],
      centres: [[120, 480], [120, 320], [120, 480]] },
  ])('$name', ({ direction, nodes, edges, centres }) => {
    expect(layoutCentres(nodes, edges, direction, ORIGIN).map((p) => [p.x, p.y])).toEqual(centres);
  });

  it('starts beside existing content, or at the fixed origin on an empty canvas', () => {
    expect(layoutOrigin(null)).toEqual({ x: 120, y: 160 });
    expect(layoutOrigin({ right: 500, top: -30 })).toEqual({ x: 620, y: -30 });
  });
});

describe('edge anchors', () => {
  it.each([
    { name: 'end to the right', from: [0, 0], to: [260, 0], ports: [], anchors: [1, 3] },
    { name: 'end to the left', from: [260, 0], to: [0, 0], ports: [], anchors: [3, 1] },
    { name: 'end far below', from: [0, 0], to: [40, 300], ports: [], anchors: [2, 0] },
    { name: 'end far above', from: [0, 300], to: [40, 0], ports: [], anchors: [0, 2] },
    { name: 'a diagonal tie goes sideways', from: [0, 0], to: [100, 100], ports: [], anchors: [1, 3] },
    { name: 'given ports win', from: [0, 0], to: [260, 0], ports: [2, 0], anchors: [2, 0] },
    { name: 'a port outside 0..3 is ignored', from: [0, 0], to: [260, 0], ports: [7, '1'], anchors: [1, 3] },
  ])('$name', ({ from, to, ports, anchors }) => {
    expect(edgeAnchors({ x: from[0], y: from[1] }, { x: to[0], y: to[1] }, ports[0], ports[1])).toEqual(anchors);
  });
});
