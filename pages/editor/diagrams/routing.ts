/**
 * Connector routing as pure functions: anchors and snapping, the orthogonal
 * route between two ends around the node boxes in the way, the path with
 * rounded corners and a two-stroke arrowhead, and the key that tells when a
 * route must be recomputed. No canvas objects here: nodes come in as plain
 * geometry (a body transform and its unscaled size).
 */

export interface Point { x: number; y: number }
export interface Box { left: number; top: number; right: number; bottom: number }
export type Anchor = 0 | 1 | 2 | 3;
export type NodeShape = 'rectangle' | 'diamond' | 'ellipse' | 'circle';
/** A 2D affine matrix [a, b, c, d, e, f] as the canvas library uses it. */
export type Matrix = readonly [number, number, number, number, number, number];

export interface Endpoint extends Point { nodeId?: string; anchor?: Anchor }

/** What routing needs of a node: its body's transform, unscaled size and bounding box. */
export interface NodeGeometry {
  id: string;
  shape: NodeShape;
  /** Body-local (origin at the body's centre) to scene. */
  matrix: Matrix;
  width: number;
  height: number;
  /** Scene bounding box of the whole node. */
  box: Box;
}

export const EPS = 0.001;
export const ANCHORS: readonly Anchor[] = [0, 1, 2, 3];
export const CORNER_RADIUS = 14;
export const BEND_COST = 24;
export const FAMILY_SLACK = 32;
const LOCAL_MARGIN = 80;
const MAX_LOCAL = 32;
const MAX_SEARCH_OBSTACLES = 64;
const SEARCH_ROUNDS = 3;
const EXPANSIONS_PER_POINT = 12;

export const UNIT: Record<Anchor, Point> = { 0: { x: 0, y: -1 }, 1: { x: 1, y: 0 }, 2: { x: 0, y: 1 }, 3: { x: -1, y: 0 } };

export function apply(m: Matrix, p: Point): Point {
  return { x: m[0] * p.x + m[2] * p.y + m[4], y: m[1] * p.x + m[3] * p.y + m[5] };
}

export function invert(m: Matrix): Matrix | null {
  const det = m[0] * m[3] - m[1] * m[2];
  if (Math.abs(det) < 1e-12) return null;
  const a = m[3] / det; const b = -m[1] / det; const c = -m[2] / det; const d = m[0] / det;
  return [a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])];
}

export function anchorPoint(node: Pick<NodeGeometry, 'matrix' | 'width' | 'height'>, anchor: Anchor): Point {
  const w = node.width / 2; const h = node.height / 2;
  const local = [{ x: 0, y: -h }, { x: w, y: 0 }, { x: 0, y: h }, { x: -w, y: 0 }][anchor];
  return apply(node.matrix, local);
}

/** Direction of a bound end: from the node's centre to the anchor, by the larger offset; the anchor number without the node. */
export function endDirection(anchor: Anchor, node?: Pick<NodeGeometry, 'matrix' | 'width' | 'height'>): Point {
  if (!node) return UNIT[anchor];
  const c = apply(node.matrix, { x: 0, y: 0 });
  const p = anchorPoint(node, anchor);
  const dx = p.x - c.x; const dy = p.y - c.y;
  if (Math.abs(dx) > Math.abs(dy)) return dx > 0 ? UNIT[1] : UNIT[3];
  if (Math.abs(dx) < EPS && Math.abs(dy) < EPS) return UNIT[anchor];
  return dy > 0 ? UNIT[2] : UNIT[0];
}

export function insideShape(node: NodeGeometry, point: Point): boolean {
  const inv = invert(node.matrix);
  if (!inv) return false;
  const p = apply(inv, point);
  const u = Math.abs(p.x) / Math.max(node.width / 2, EPS);
  const v = Math.abs(p.y) / Math.max(node.height / 2, EPS);
  if (node.shape === 'diamond') return u + v <= 1;
  if (node.shape === 'circle' || node.shape === 'ellipse') return u * u + v * v <= 1;
  return u <= 1 && v <= 1;
}

const dist = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

/**
 * Where an end being drawn or dragged lands: the nearest anchor within 22
 * screen pixels, or any anchor of the node the point is inside, keeping a
 * previous binding while the pointer stays near it. `nodes` run from the top
 * of the stacking order down.
 */
export function snapEnd(point: Point, zoom: number, nodes: readonly NodeGeometry[], previous?: Endpoint): Endpoint {
  let result: Endpoint = { x: point.x, y: point.y };
  let best = 22 / zoom;
  let chosen = false;
  let insideResultNode = false;
  for (const node of nodes) {
    const inside = insideShape(node, point);
    for (const anchor of ANCHORS) {
      const p = anchorPoint(node, anchor);
      const d = dist(p, point);
      if (d < best || (inside && !chosen)) {
        result = { x: p.x, y: p.y, nodeId: node.id, anchor };
        best = d;
        chosen = true;
        insideResultNode = inside;
      }
    }
    if (inside) break;
  }
  if (previous?.nodeId !== undefined && previous.anchor !== undefined) {
    const node = nodes.find((n) => n.id === previous.nodeId);
    if (node) {
      const p = anchorPoint(node, previous.anchor);
      const l = dist(point, p);
      const sameNodeInside = result.nodeId === node.id && insideResultNode;
      if ((l <= 32 / zoom || sameNodeInside) && (result.nodeId === undefined || l <= best + 10 / zoom)) {
        return { x: p.x, y: p.y, nodeId: node.id, anchor: previous.anchor };
      }
    }
  }
  return result;
}

// ---- routes -------------------------------------------------------------------

export interface RouteEnd extends Point {
  /** Unit direction of a bound end; free ends have none. */
  dir?: Point;
}

export interface RouteRequest {
  start: RouteEnd;
  end: RouteEnd;
  /** Grown node boxes in stacking order. */
  obstacles: readonly Box[];
  width: number;
  preferredFamily?: string;
}

export interface Route {
  points: Point[];
  family: string;
  /**
   * For an aligned, straight or grid-searched route: the region (in obstacle
   * space) holding every obstacle the result depends on. An obstacle that
   * neither met it before nor meets it now cannot change the route.
   */
  reach?: Box;
}

export function obstacleMargin(width: number): number {
  return Math.max(14, 1.5 * width);
}

export function grow(box: Box, by: number): Box {
  return { left: box.left - by, top: box.top - by, right: box.right + by, bottom: box.bottom + by };
}

const same = (a: Point, b: Point) => Math.abs(a.x - b.x) < EPS && Math.abs(a.y - b.y) < EPS;
const dot = (a: Point, b: Point) => a.x * b.x + a.y * b.y;
const sub = (a: Point, b: Point): Point => ({ x: a.x - b.x, y: a.y - b.y });

/** Drops repeated points and inner points on a straight run that does not turn back. */
export function simplify(points: readonly Point[]): Point[] {
  const out: Point[] = [];
  for (const p of points) {
    if (out.length > 0 && same(out[out.length - 1], p)) continue;
    while (out.length >= 2) {
      const prev = out[out.length - 2]; const last = out[out.length - 1];
      const ux = last.x - prev.x; const uy = last.y - prev.y;
      const vx = p.x - last.x; const vy = p.y - last.y;
      if (Math.abs(ux * vy - uy * vx) < EPS && ux * vx + uy * vy >= 0) out.pop();
      else break;
    }
    out.push({ x: p.x, y: p.y });
  }
  return out;
}

export function segmentCrosses(a: Point, b: Point, box: Box): boolean {
  if (Math.abs(a.x - b.x) < EPS) {
    return a.x > box.left + EPS && a.x < box.right - EPS
      && Math.min(Math.max(a.y, b.y), box.bottom) - Math.max(Math.min(a.y, b.y), box.top) > EPS;
  }
  if (Math.abs(a.y - b.y) < EPS) {
    return a.y > box.top + EPS && a.y < box.bottom - EPS
      && Math.min(Math.max(a.x, b.x), box.right) - Math.max(Math.min(a.x, b.x), box.left) > EPS;
  }
  return false;
}

function contains(box: Box, p: Point): boolean {
  return p.x >= box.left - EPS && p.x <= box.right + EPS && p.y >= box.top - EPS && p.y <= box.bottom + EPS;
}

function intersects(a: Box, b: Box): boolean {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

function pathCrosses(points: readonly Point[], boxes: readonly Box[]): boolean {
  for (let i = 1; i < points.length; i += 1) {
    for (const box of boxes) if (segmentCrosses(points[i - 1], points[i], box)) return true;
  }
  return false;
}

export function routeLength(points: readonly Point[]): number {
  let total = 0;
  for (let i = 1; i < points.length; i += 1) total += dist(points[i - 1], points[i]);
  return total;
}

export function routeCost(points: readonly Point[]): number {
  return routeLength(points) + BEND_COST * Math.max(0, points.length - 2);
}

function acceptable(points: readonly Point[], a: RouteEnd, b: RouteEnd, obstacles: readonly Box[]): boolean {
  if (points.length >= 2) {
    if (a.dir && (points[1].x - points[0].x) * a.dir.x + (points[1].y - points[0].y) * a.dir.y < -EPS) return false;
    const n = points.length;
    if (b.dir && (points[n - 1].x - points[n - 2].x) * b.dir.x + (points[n - 1].y - points[n - 2].y) * b.dir.y > EPS) return false;
  }
  for (let i = 1; i < points.length; i += 1) {
    if (Math.abs(points[i].x - points[i - 1].x) > EPS && Math.abs(points[i].y - points[i - 1].y) > EPS) return false;
  }
  return !pathCrosses(points, obstacles);
}

/**
 * Where an end's stub stops. A full stub that would end inside another
 * node's box (nodes closer than the stub is long) makes every candidate
 * cross that node, so it stops halfway between leaving its own box and
 * entering the other one instead.
 */
function stubEnd(e: RouteEnd, h: number, obstacles: readonly Box[]): Point {
  if (!e.dir) return { x: e.x, y: e.y };
  // Per box the ray from the end runs through: the distances along it at which it enters and leaves.
  const { x: dx, y: dy } = e.dir;
  let leaveOwn = 0;
  let hit = Infinity;
  for (const box of obstacles) {
    let near: number; let far: number;
    if (dx !== 0) {
      if (e.y <= box.top + EPS || e.y >= box.bottom - EPS) continue;
      if (dx > 0) { near = box.left - e.x; far = box.right - e.x; } else { near = e.x - box.right; far = e.x - box.left; }
    } else {
      if (e.x <= box.left + EPS || e.x >= box.right - EPS) continue;
      if (dy > 0) { near = box.top - e.y; far = box.bottom - e.y; } else { near = e.y - box.bottom; far = e.y - box.top; }
    }
    if (contains(box, e)) leaveOwn = Math.max(leaveOwn, far);
    else if (near > 0) hit = Math.min(hit, near);
  }
  const length = hit < h && hit > leaveOwn ? (leaveOwn + hit) / 2 : h;
  return { x: e.x + length * e.dir.x, y: e.y + length * e.dir.y };
}

/** The orthogonal route from start to end, and the family of the candidate that made it. */
export function route(request: RouteRequest): Route {
  const { start: a, end: b, obstacles, width, preferredFamily } = request;
  // Touching counts (ends lie inside their boxes within EPS): a unit more than that.
  const ends = grow(cover(cover({ left: a.x, top: a.y, right: a.x, bottom: a.y }, b), a), 1);
  if (Math.abs(a.x - b.x) + Math.abs(a.y - b.y) < EPS || (!a.dir && !b.dir)) {
    return { points: simplify([a, b]), family: 'straight', reach: ends };
  }
  const ahead = (from: RouteEnd, to: Point) => !from.dir || dot(sub(to, from), from.dir) > EPS;
  if ((Math.abs(a.x - b.x) < EPS || Math.abs(a.y - b.y) < EPS) && ahead(a, b) && ahead(b, a)
    && !obstacles.some((box) => !contains(box, a) && !contains(box, b) && segmentCrosses(a, b, box))) {
    return { points: simplify([a, b]), family: 'aligned', reach: ends };
  }
  const h = Math.max(24, 3 * width + 14);
  const d = stubEnd(a, h, obstacles);
  const f = stubEnd(b, h, obstacles);
  const area = grow({ left: Math.min(d.x, f.x), top: Math.min(d.y, f.y), right: Math.max(d.x, f.x), bottom: Math.max(d.y, f.y) }, LOCAL_MARGIN);
  const local = obstacles.filter((box) => intersects(box, area)).slice(0, MAX_LOCAL);

  // Every candidate stays inside the box of the stubs and the local obstacles; nothing outside it can be crossed.
  const reach = local.reduce((r, box) => ({
    left: Math.min(r.left, box.left), top: Math.min(r.top, box.top), right: Math.max(r.right, box.right), bottom: Math.max(r.bottom, box.bottom),
  }), { left: Math.min(d.x, f.x), top: Math.min(d.y, f.y), right: Math.max(d.x, f.x), bottom: Math.max(d.y, f.y) });
  const near = obstacles.filter((box) => intersects(box, reach));
  // Offered in list order; checked below cheapest first, which picks the same route as checking all.
  const offered: Candidate[] = [];
  const offer = (kind: string, i: number, points: Point[]) => {
    const simple = simplify(points);
    offered.push({ kind, i, points: simple, cost: routeCost(simple) });
  };
  if (Math.abs(d.x - f.x) < EPS || Math.abs(d.y - f.y) < EPS) offer('direct', -1, [d, f]);
  offer('horizontal-first', -1, [d, { x: f.x, y: d.y }, f]);
  offer('vertical-first', -1, [d, { x: d.x, y: f.y }, f]);
  const viaX = (x: number, i: number) => offer('x', i, [d, { x, y: d.y }, { x, y: f.y }, f]);
  const viaY = (y: number, i: number) => offer('y', i, [d, { x: d.x, y }, { x: f.x, y }, f]);
  viaX((d.x + f.x) / 2, 0);
  local.forEach((box, k) => { viaX(box.left, 1 + 2 * k); viaX(box.right, 2 + 2 * k); });
  viaY((d.y + f.y) / 2, 0);
  local.forEach((box, k) => { viaY(box.top, 1 + 2 * k); viaY(box.bottom, 2 + 2 * k); });
  let chosen: Candidate | undefined;
  const byCost = offered.map((_, i) => i).sort((p, q) => offered[p].cost - offered[q].cost || p - q);
  for (const i of byCost) {
    if (acceptable(offered[i].points, a, b, near)) { chosen = offered[i]; break; }
  }
  if (chosen) {
    const cheapest = chosen;
    const preferred = preferredFamily ? offered.find((c) => isFamily(c, preferredFamily)) : undefined;
    if (preferred && preferred !== cheapest && preferred.cost <= cheapest.cost + FAMILY_SLACK && acceptable(preferred.points, a, b, near)) {
      chosen = preferred;
    }
  } else {
    const known = [...local];
    const found = searchAround(d, f, a.dir, b.dir, known, obstacles);
    // What the search looked at: the ends with their full stubs (the aligned test, stubEnd), the
    // local area and the candidates' reach, and every box the search came to know.
    const stubTip = (e: RouteEnd): Point => (e.dir ? { x: e.x + h * e.dir.x, y: e.y + h * e.dir.y } : e);
    let r = cover(cover(cover(cover(cover(area, reach), a), b), stubTip(a)), stubTip(b));
    for (const box of known) r = cover(r, box);
    return { points: simplify([a, ...(found ?? [d, { x: f.x, y: d.y }, f]), b]), family: 'obstacle-route', reach: grow(r, 1) };
  }
  return { points: simplify([a, ...chosen.points, b]), family: familyOf(chosen) };
}

/** A candidate route; its family's name is made only when needed (dozens are offered per route). */
interface Candidate { kind: string; i: number; points: Point[]; cost: number }

const familyOf = (c: Candidate): string => (c.i < 0 ? c.kind : `${c.kind}-${c.i}`);

function isFamily(c: Candidate, family: string): boolean {
  if (c.i < 0) return c.kind === family;
  return family.length > c.kind.length + 1 && family.startsWith(c.kind) && family[c.kind.length] === '-'
    && family.slice(c.kind.length + 1) === String(c.i);
}

/** The smallest box holding `box` and `p` (a point or a box). */
function cover(box: Box, p: Point | Box): Box {
  const q = 'x' in p ? { left: p.x, top: p.y, right: p.x, bottom: p.y } : p;
  return { left: Math.min(box.left, q.left), top: Math.min(box.top, q.top), right: Math.max(box.right, q.right), bottom: Math.max(box.bottom, q.bottom) };
}

/**
 * Grid A* between the stub points, widening its obstacle set when the path
 * crosses ones it did not know. `known` starts with the local obstacles and
 * ends with every obstacle the search took into account.
 */
function searchAround(d: Point, f: Point, dirA: Point | undefined, dirB: Point | undefined,
  known: Box[], all: readonly Box[]): Point[] | null {
  for (let round = 0; round < SEARCH_ROUNDS; round += 1) {
    const path = gridSearch(d, f, dirA, dirB, known);
    if (!path) return null;
    const missed = all.filter((box) => !known.includes(box) && pathCrosses(path, [box]));
    if (missed.length === 0) return path;
    for (const box of missed) {
      if (known.length >= MAX_SEARCH_OBSTACLES) break;
      known.push(box);
    }
    if (known.length >= MAX_SEARCH_OBSTACLES && round === SEARCH_ROUNDS - 1) return null;
  }
  return null;
}

/** Sorts `values` and drops those within EPS of the one before, in place. */
function distinctSorted(values: number[]): void {
  values.sort((p, q) => p - q);
  let n = 0;
  for (const v of values) if (n === 0 || v - values[n - 1] > EPS) values[n++] = v;
  values.length = n;
}

/** A small binary heap of (priority, payload) pairs, kept in two parallel arrays. */
class Heap {
  private priorities: number[] = [];
  private values: number[] = [];
  get size(): number { return this.values.length; }
  push(priority: number, value: number): void {
    const p = this.priorities; const v = this.values;
    p.push(priority);
    v.push(value);
    let i = v.length - 1;
    while (i > 0) {
      const parent = (i - 1) >> 1;
      if (p[parent] <= p[i]) break;
      this.swap(parent, i);
      i = parent;
    }
  }
  pop(): number {
    const p = this.priorities; const v = this.values;
    const top = v[0];
    const lastP = p.pop()!; const lastV = v.pop()!;
    if (v.length > 0) {
      p[0] = lastP; v[0] = lastV;
      let i = 0;
      for (;;) {
        const l = 2 * i + 1; const r = l + 1;
        let m = i;
        if (l < v.length && p[l] < p[m]) m = l;
        if (r < v.length && p[r] < p[m]) m = r;
        if (m === i) break;
        this.swap(m, i);
        i = m;
      }
    }
    return top;
  }
  private swap(i: number, j: number): void {
    const p = this.priorities; const v = this.values;
    const tp = p[i]; p[i] = p[j]; p[j] = tp;
    const tv = v[i]; v[i] = v[j]; v[j] = tv;
  }
}

const STEPS_C = [1, -1, 0, 0];
const STEPS_R = [0, 0, 1, -1];

function gridSearch(d: Point, f: Point, dirA: Point | undefined, dirB: Point | undefined, boxes: readonly Box[]): Point[] | null {
  const xs = [d.x, f.x]; const ys = [d.y, f.y];
  for (const b of boxes) { xs.push(b.left, b.right); ys.push(b.top, b.bottom); }
  distinctSorted(xs); distinctSorted(ys);
  const index = (values: number[], v: number) => values.findIndex((x) => Math.abs(x - v) <= EPS);
  const cols = xs.length; const rows = ys.length;
  const startCol = index(xs, d.x); const startRow = index(ys, d.y);
  const goalCol = index(xs, f.x); const goalRow = index(ys, f.y);
  // State: (col, row, axis) with axis 0 none, 1 horizontal, 2 vertical.
  // Grid lines include every box edge, so a box blocks whole grid edges: mark them once.
  const blockedH = new Uint8Array(cols * rows); // edge from (c, r) to (c + 1, r)
  const blockedV = new Uint8Array(cols * rows); // edge from (c, r) to (c, r + 1)
  const first = (values: number[], v: number) => { let i = 0; while (i < values.length && values[i] < v - EPS) i += 1; return i; };
  for (const box of boxes) {
    const c0 = first(xs, box.left); const c1 = first(xs, box.right);
    const r0 = first(ys, box.top); const r1 = first(ys, box.bottom);
    for (let r = r0; r < rows && ys[r] < box.bottom - EPS; r += 1) {
      if (ys[r] <= box.top + EPS) continue;
      for (let c = c0; c < c1 && c + 1 < cols; c += 1) blockedH[r * cols + c] = 1;
    }
    for (let c = c0; c < cols && xs[c] < box.right - EPS; c += 1) {
      if (xs[c] <= box.left + EPS) continue;
      for (let r = r0; r < r1 && r + 1 < rows; r += 1) blockedV[r * cols + c] = 1;
    }
  }
  const blocked = (c: number, r: number, nc: number, nr: number) => (nr === r
    ? blockedH[r * cols + Math.min(c, nc)] === 1
    : blockedV[Math.min(r, nr) * cols + c] === 1);
  const key = (c: number, r: number, axis: number) => ((r * cols + c) * 3) + axis;
  // States are dense small integers: flat arrays instead of maps (a search runs on every drag step).
  const cost = new Map<number, number>();
  const from = new Map<number, number>();
  const closed = new Set<number>();
  const heap = new Heap();
  const pointOf = (c: number, r: number): Point => ({ x: xs[c], y: ys[r] });
  const estimate = (c: number, r: number) => Math.abs(xs[c] - f.x) + Math.abs(ys[r] - f.y);
  const startKey = key(startCol, startRow, 0);
  cost.set(startKey, 0);
  heap.push(estimate(startCol, startRow), startKey);
  const limit = EXPANSIONS_PER_POINT * cols * rows;
  let expansions = 0;
  while (heap.size > 0) {
    const current = heap.pop();
    if (closed.has(current)) continue;
    closed.add(current);
    const axis = current % 3; const cell = (current - axis) / 3;
    const c = cell % cols; const r = (cell - c) / cols;
    if (c === goalCol && r === goalRow) {
      const path: Point[] = [];
      for (let k: number | undefined = current; k !== undefined; k = from.get(k)) {
        const kc = ((k - (k % 3)) / 3) % cols; const kr = (((k - (k % 3)) / 3) - kc) / cols;
        path.push(pointOf(kc, kr));
      }
      return simplify(path.reverse());
    }
    expansions += 1;
    if (expansions > limit) return null;
    const base = cost.get(current)!;
    for (let n = 0; n < 4; n += 1) {
      const dc = STEPS_C[n]; const dr = STEPS_R[n];
      const nc = c + dc; const nr = r + dr;
      if (nc < 0 || nr < 0 || nc >= cols || nr >= rows) continue;
      const mx = xs[nc] - xs[c]; const my = ys[nr] - ys[r];
      if (c === startCol && r === startRow && dirA && mx * dirA.x + my * dirA.y < -EPS) continue;
      if (nc === goalCol && nr === goalRow && dirB && mx * dirB.x + my * dirB.y > EPS) continue;
      if (blocked(c, r, nc, nr)) continue;
      const nextAxis = dc !== 0 ? 1 : 2;
      const step = Math.abs(mx) + Math.abs(my) + (axis !== 0 && axis !== nextAxis ? BEND_COST : 0);
      const nk = key(nc, nr, nextAxis);
      const total = base + step;
      if (total < (cost.get(nk) ?? Infinity)) {
        cost.set(nk, total);
        from.set(nk, current);
        heap.push(total + estimate(nc, nr), nk);
      }
    }
  }
  return null;
}

// ---- path -----------------------------------------------------------------------

export type PathCommand = ['M' | 'L', number, number] | ['Q', number, number, number, number];

export function arrowheadLength(width: number, lastSegment: number): number {
  return Math.min(Math.max(10, 3.2 * width), 0.55 * lastSegment);
}

/** The stroked path of a route: rounded corners, and with `arrow` two strokes of a head at the end. */
export function routePath(points: readonly Point[], arrow: boolean, width: number): PathCommand[] {
  if (points.length === 0) return [];
  const out: PathCommand[] = [['M', points[0].x, points[0].y]];
  for (let i = 1; i < points.length - 1; i += 1) {
    const prev = points[i - 1]; const corner = points[i]; const next = points[i + 1];
    const p = dist(prev, corner); const q = dist(corner, next);
    const u = sub(corner, prev); const v = sub(next, corner);
    const collinear = Math.abs(u.x * v.y - u.y * v.x) < EPS;
    const r = collinear ? 0 : Math.min(CORNER_RADIUS, p / 2, q / 2);
    if (r <= 0) {
      out.push(['L', corner.x, corner.y]);
      continue;
    }
    const before = { x: corner.x - (u.x / p) * r, y: corner.y - (u.y / p) * r };
    const after = { x: corner.x + (v.x / q) * r, y: corner.y + (v.y / q) * r };
    out.push(['L', before.x, before.y], ['Q', corner.x, corner.y, after.x, after.y]);
  }
  const tip = points[points.length - 1];
  if (points.length > 1) out.push(['L', tip.x, tip.y]);
  if (arrow && points.length > 1) {
    const from = points[points.length - 2];
    const len = dist(from, tip);
    if (len > EPS) {
      const dir = { x: (tip.x - from.x) / len, y: (tip.y - from.y) / len };
      const l = arrowheadLength(width, len);
      const base = { x: tip.x - l * dir.x, y: tip.y - l * dir.y };
      const half = 0.42 * l;
      const n = { x: -dir.y, y: dir.x };
      out.push(['M', base.x + n.x * half, base.y + n.y * half], ['L', tip.x, tip.y], ['L', base.x - n.x * half, base.y - n.y * half]);
    }
  }
  return out;
}

export function pathText(commands: readonly PathCommand[]): string {
  return commands.map((c) => c.join(' ')).join(' ');
}

/** Half the route's length along it. */
export function routeMidpoint(points: readonly Point[]): Point {
  if (points.length === 0) return { x: 0, y: 0 };
  let remaining = routeLength(points) / 2;
  for (let i = 1; i < points.length; i += 1) {
    const len = dist(points[i - 1], points[i]);
    if (remaining <= len && len > 0) {
      const t = remaining / len;
      return { x: points[i - 1].x + (points[i].x - points[i - 1].x) * t, y: points[i - 1].y + (points[i].y - points[i - 1].y) * t };
    }
    remaining -= len;
  }
  return { ...points[points.length - 1] };
}

const round3 = (v: number) => Math.round(v * 1000) / 1000;

/** Identifies a route's inputs: ends with their binding, width, and the node boxes when an end is bound. */
export function routeKey(start: Endpoint, end: Endpoint, width: number, nodeBoxes: () => readonly Box[]): string {
  const endKey = (e: Endpoint) => ({ x: round3(e.x), y: round3(e.y), nodeId: e.nodeId, anchor: e.anchor });
  const bound = start.nodeId !== undefined || end.nodeId !== undefined;
  return JSON.stringify([endKey(start), endKey(end), width, bound ? JSON.stringify(nodeBoxes()) : '']);
}
