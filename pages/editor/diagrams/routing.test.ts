import { describe, expect, it } from 'vitest';
import {
  anchorPoint, arrowheadLength, endDirection, grow, obstacleMargin, route, routeKey, routeMidpoint,
  routePath, segmentCrosses, simplify, snapEnd, type Anchor, type Box, type NodeGeometry, type Point, type RouteEnd,
} from './routing';

/** An axis-aligned node whose body fills `box`. */
function node(id: string, left: number, top: number, width: number, height: number, shape: NodeGeometry['shape'] = 'rectangle'): NodeGeometry {
  return {
    id, shape, width, height,
    matrix: [1, 0, 0, 1, left + width / 2, top + height / 2],
    box: { left, top, right: left + width, bottom: top + height },
  };
}

function end(n: NodeGeometry, anchor: Anchor): RouteEnd {
  return { ...anchorPoint(n, anchor), dir: endDirection(anchor, n) };
}

const obstaclesOf = (nodes: NodeGeometry[], width = 1.5): Box[] => nodes.map((n) => grow(n.box, obstacleMargin(width)));

function isOrthogonal(points: Point[]): boolean {
  return points.every((p, i) => i === 0 || Math.abs(p.x - points[i - 1].x) < 1e-6 || Math.abs(p.y - points[i - 1].y) < 1e-6);
}

/** Whether the route between its two stubs crosses a box (the stubs leave the end nodes' own boxes). */
function crossesAny(points: Point[], boxes: Box[]): boolean {
  const inner = points.slice(1, -1);
  return inner.some((p, i) => i > 0 && boxes.some((b) => segmentCrosses(inner[i - 1], p, b)));
}

describe('route', () => {
  const left = node('a', 0, 0, 164, 64);
  const right = node('b', 300, 0, 164, 64);
  const lower = node('c', 300, 200, 164, 64);

  it('joins side-by-side nodes with one aligned segment', () => {
    const result = route({ start: end(left, 1), end: end(right, 3), obstacles: obstaclesOf([left, right]), width: 1.5 });
    expect(result.family).toBe('aligned');
    expect(result.points).toEqual([{ x: 164, y: 32 }, { x: 300, y: 32 }]);
  });

  it('leaves a bottom anchor downwards by the stub and enters a top anchor from above', () => {
    const result = route({ start: end(left, 2), end: end(lower, 0), obstacles: obstaclesOf([left, lower]), width: 1.5 });
    const pts = result.points;
    expect(pts[0]).toEqual({ x: 82, y: 64 });
    expect(pts[1].x).toBe(82);
    expect(pts[1].y - 64).toBeGreaterThanOrEqual(24);
    expect(pts[pts.length - 1]).toEqual({ x: 382, y: 200 });
    expect(pts[pts.length - 2].x).toBe(382);
    expect(pts[pts.length - 2].y).toBeLessThan(200);
    expect(isOrthogonal(pts)).toBe(true);
    // Corners are quadratic curves with a radius of at most 14.
    const path = routePath(pts, true, 1.5);
    const curves = path.filter((c) => c[0] === 'Q');
    expect(curves.length).toBe(pts.length - 2);
    for (let i = 1; i < pts.length - 1; i += 1) {
      const corner = pts[i];
      const q = curves[i - 1];
      expect([q[1], q[2]]).toEqual([corner.x, corner.y]);
      expect(Math.hypot(q[3] - corner.x, q[4] - corner.y)).toBeLessThanOrEqual(14 + 1e-9);
    }
  });

  it('goes round a node in between and returns to the cheaper route when it moves away, unless the old family is within 32', () => {
    const a = node('a', 0, 0, 164, 64);
    const b = node('b', 500, 0, 164, 64);
    const blocker = node('x', 250, -40, 100, 144);
    const obstacles = obstaclesOf([a, b, blocker]);
    const around = route({ start: end(a, 1), end: end(b, 3), obstacles, width: 1.5 });
    expect(around.family).not.toBe('aligned');
    expect(crossesAny(around.points, obstacles)).toBe(false);
    expect(isOrthogonal(around.points)).toBe(true);
    const grown = obstacles[2];
    expect(around.points.some((p) => p.y <= grown.top + 1e-6 || p.y >= grown.bottom - 1e-6)).toBe(true);

    // Moved far away: the straight route is back, the detour's family is not within 32.
    const away = node('x', 250, 600, 100, 144);
    const free = route({ start: end(a, 1), end: end(b, 3), obstacles: obstaclesOf([a, b, away]), width: 1.5, preferredFamily: around.family });
    expect(free.family).toBe('aligned');

    // Slightly misaligned ends: a remembered family costing at most 32 more is kept, a dearer one is not.
    const b2 = node('b', 500, 30, 164, 64);
    const ask = (preferredFamily?: string) => route({ start: end(a, 1), end: end(b2, 3), obstacles: obstaclesOf([a, b2]), width: 1.5, preferredFamily });
    expect(ask().family).toBe('horizontal-first');
    expect(ask().points).toEqual([{ x: 164, y: 32 }, { x: 476, y: 32 }, { x: 476, y: 62 }, { x: 500, y: 62 }]);
    expect(ask('x-0').family).toBe('x-0'); // 366 against 342
    expect(ask('y-1').family).toBe('horizontal-first'); // over the top of the first node: 458
  });

  // Nodes closer to an end than its stub is long: the stub stops short, the route goes round.
  it.each([
    ['a terminal 35 below the source of a next step', node('a', 0, 0, 164, 64), node('x', 8, 99, 148, 58, 'ellipse'), node('b', 0, 221, 164, 64), 2, 0],
    ['a terminal 30 above the target', node('a', 0, 0, 164, 64), node('x', 8, 137, 148, 58, 'ellipse'), node('b', 0, 225, 164, 64), 2, 0],
    ['a node 33 right of the source', node('a', 0, 0, 164, 64), node('x', 197, -10, 60, 84), node('b', 400, 0, 164, 64), 1, 3],
  ] as const)('%s', (_name, a, blocker, b, from, to) => {
    const obstacles = obstaclesOf([a, blocker, b]);
    const result = route({ start: end(a, from), end: end(b, to), obstacles, width: 1.5 });
    expect(isOrthogonal(result.points)).toBe(true);
    expect(result.points[0]).toEqual(anchorPoint(a, from));
    expect(result.points[result.points.length - 1]).toEqual(anchorPoint(b, to));
    // No segment runs through the node in between, grown or not.
    const pts = result.points;
    expect(pts.some((p, i) => i > 0 && segmentCrosses(pts[i - 1], p, obstacles[1]))).toBe(false);
    // The ends still leave and enter along their directions.
    expect(pts[1].x - pts[0].x + pts[1].y - pts[0].y).toBeGreaterThan(0);
  });

  it('searches the grid when every simple candidate is blocked', () => {
    const a = node('a', 0, 0, 100, 60);
    const b = node('b', 400, 0, 100, 60);
    // A wall across the whole corridor and a box above and below the direct ends.
    const wall = node('w', 200, -300, 40, 700);
    const cap = node('cap', -100, -420, 700, 40);
    const obstacles = obstaclesOf([a, b, wall, cap]);
    const result = route({ start: end(a, 1), end: end(b, 3), obstacles, width: 1.5 });
    expect(crossesAny(result.points, obstacles)).toBe(false);
    expect(isOrthogonal(result.points)).toBe(true);
    expect(result.points[result.points.length - 1]).toEqual({ x: 400, y: 30 });
  });

  it.each([
    ['coinciding ends', { x: 5, y: 5 }, { x: 5, y: 5 }, 'straight'],
    ['two free ends', { x: 0, y: 0 }, { x: 100, y: 40 }, 'straight'],
  ])('%s give a straight route', (_name, s, e, family) => {
    expect(route({ start: s, end: e, obstacles: [], width: 2 }).family).toBe(family);
  });
});

describe('path', () => {
  it.each([
    [10, 100, 32], [10, 40, 22], [1, 100, 10], [5, 100, 16],
  ])('arrowhead for width %s and last segment %s is %s', (width, segment, expected) => {
    expect(arrowheadLength(width, segment)).toBeCloseTo(expected, 9);
    const cmds = routePath([{ x: 0, y: 0 }, { x: segment, y: 0 }], true, width);
    // Two strokes: a move to one side of the base, the tip, the other side.
    const [m, tip, other] = cmds.slice(-3);
    expect(m[0]).toBe('M');
    expect([tip[1], tip[2]]).toEqual([segment, 0]);
    expect(segment - m[1]).toBeCloseTo(expected, 9);
    expect(Math.abs(m[2] - other[2])).toBeCloseTo(2 * 0.42 * expected, 9);
  });

  it('does not round collinear points and clamps the radius to half the shorter leg', () => {
    expect(routePath([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 20, y: 0 }], false, 1).map((c) => c[0])).toEqual(['M', 'L', 'L']);
    const cmds = routePath([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 100 }], false, 1);
    expect(cmds[1]).toEqual(['L', 5, 0]);
    expect(cmds[2]).toEqual(['Q', 10, 0, 10, 5]);
  });

  it('finds the midpoint along the route', () => {
    expect(routeMidpoint([{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }])).toEqual({ x: 100, y: 0 });
    expect(routeMidpoint([{ x: 0, y: 0 }, { x: 0, y: 30 }])).toEqual({ x: 0, y: 15 });
  });
});

describe('simplify and crossing', () => {
  it.each([
    ['repeats', [[0, 0], [0, 0], [10, 0]], [[0, 0], [10, 0]]],
    ['straight runs', [[0, 0], [5, 0], [10, 0], [10, 5]], [[0, 0], [10, 0], [10, 5]]],
    ['a reversal stays', [[0, 0], [10, 0], [5, 0]], [[0, 0], [10, 0], [5, 0]]],
  ])('%s', (_name, input, expected) => {
    const pts = (list: number[][]) => list.map(([x, y]) => ({ x, y }));
    expect(simplify(pts(input))).toEqual(pts(expected));
  });

  it.each([
    [{ x: 5, y: -10 }, { x: 5, y: 20 }, true],
    [{ x: 0, y: -10 }, { x: 0, y: 20 }, false], // along the edge
    [{ x: -10, y: 5 }, { x: 20, y: 5 }, true],
    [{ x: 5, y: 10 }, { x: 5, y: 20 }, false], // touches the bottom edge only
  ])('segment %o to %o crosses the box: %s', (a, b, crosses) => {
    expect(segmentCrosses(a, b, { left: 0, top: 0, right: 10, bottom: 10 })).toBe(crosses);
  });
});

describe('snapping', () => {
  const a = node('a', 0, 0, 100, 60);
  const d = node('d', 200, 0, 100, 100, 'diamond');

  it('takes the nearest anchor within 22 screen pixels, or an anchor of the node the point is inside', () => {
    expect(snapEnd({ x: 110, y: 30 }, 1, [a, d])).toMatchObject({ nodeId: 'a', anchor: 1, x: 100, y: 30 });
    expect(snapEnd({ x: 130, y: 30 }, 1, [a, d])).toEqual({ x: 130, y: 30 });
    // At zoom 2 the reach halves.
    expect(snapEnd({ x: 115, y: 30 }, 2, [a, d]).nodeId).toBeUndefined();
    // Inside a node far from its anchors.
    expect(snapEnd({ x: 20, y: 20 }, 1, [a, d]).nodeId).toBe('a');
    // Inside the diamond's box but outside its shape, far from anchors: free.
    expect(snapEnd({ x: 205, y: 5 }, 1, [a, d]).nodeId).toBeUndefined();
  });

  it('keeps a previous binding while the pointer stays within 32 pixels', () => {
    const previous = { x: 100, y: 30, nodeId: 'a', anchor: 1 as Anchor };
    expect(snapEnd({ x: 125, y: 30 }, 1, [a, d], previous)).toMatchObject({ nodeId: 'a', anchor: 1 });
    expect(snapEnd({ x: 140, y: 30 }, 1, [a, d], previous).nodeId).toBeUndefined();
  });
});

describe('route key', () => {
  it('names the node boxes only when an end is bound', () => {
    let asked = 0;
    const boxes = () => { asked += 1; return [{ left: 0, top: 0, right: 1, bottom: 1 }]; };
    const free = routeKey({ x: 0.00011, y: 0 }, { x: 1, y: 1 }, 2, boxes);
    expect(asked).toBe(0);
    expect(free).toBe(routeKey({ x: 0.0001, y: 0 }, { x: 1, y: 1 }, 2, boxes));
    const bound = routeKey({ x: 0, y: 0, nodeId: 'n', anchor: 1 }, { x: 1, y: 1 }, 2, boxes);
    expect(asked).toBe(1);
    expect(bound).not.toBe(free);
  });
});
