import type { PathCommand, Point, StrokeSample } from './types';

// The fountain pen: a filled outline whose half-width follows the speed (and
// pen pressure), smoothed both ways, with corners cut and round arc ends.

export type FountainShape =
  | { type: 'dot'; center: Point; radius: number }
  | { type: 'outline'; path: PathCommand[] };

const clamp = (v: number, lo: number, hi: number): number => Math.min(hi, Math.max(lo, v));
const round2 = (v: number): number => Math.round(v * 100) / 100;

export function pathLength(samples: readonly Point[]): number {
  let length = 0;
  for (let i = 1; i < samples.length; i++) {
    length += Math.hypot(samples[i].x - samples[i - 1].x, samples[i].y - samples[i - 1].y);
  }
  return length;
}

/** Raw radii: slower and harder means wider. */
export function fountainRadii(samples: readonly StrokeSample[], width: number): number[] {
  return samples.map((s, i) => {
    const prev = i > 0 ? samples[i - 1] : undefined;
    const d = prev ? Math.hypot(s.x - prev.x, s.y - prev.y) : 0;
    const dt = prev && prev.time !== undefined && s.time !== undefined ? Math.max(4, s.time - prev.time) : 16;
    const k = clamp(1.18 - 0.42 * (d / dt), 0.26, 1.18);
    const factor = s.pressure !== undefined ? (0.28 + 0.96 * s.pressure) * 0.72 + 0.28 * k : k;
    return (width / 2) * factor;
  });
}

/** Forward then backward exponential smoothing. */
export function smoothRadii(radii: readonly number[]): number[] {
  const forward: number[] = [];
  for (let i = 0; i < radii.length; i++) {
    forward.push(i === 0 ? radii[0] : 0.65 * forward[i - 1] + 0.35 * radii[i]);
  }
  const result = forward.slice();
  for (let i = result.length - 2; i >= 0; i--) {
    result[i] = 0.65 * result[i + 1] + 0.35 * forward[i];
  }
  return result;
}

interface RadiusPoint extends Point {
  r: number;
}

/** Chaikin-style corner cutting (one pass), carrying radii with the points. */
export function cutCorners(points: readonly RadiusPoint[]): RadiusPoint[] {
  if (points.length < 3) return points.map((p) => ({ ...p }));
  const mix = (a: RadiusPoint, b: RadiusPoint, t: number): RadiusPoint => ({
    x: a.x * (1 - t) + b.x * t,
    y: a.y * (1 - t) + b.y * t,
    r: a.r * (1 - t) + b.r * t,
  });
  const n = points.length - 1;
  const out: RadiusPoint[] = [{ ...points[0] }];
  for (let m = 0; m < n; m++) {
    if (m > 0) out.push(mix(points[m], points[m + 1], 0.25));
    if (m < n - 1) out.push(mix(points[m], points[m + 1], 0.75));
  }
  out.push({ ...points[n] });
  return out;
}

export function fountainShape(samples: readonly StrokeSample[], width: number): FountainShape | null {
  if (samples.length === 0) return null;
  if (samples.length < 2 || pathLength(samples) < 0.5) {
    return { type: 'dot', center: { x: samples[0].x, y: samples[0].y }, radius: 0.55 * width };
  }
  const radii = smoothRadii(fountainRadii(samples, width));
  const points = cutCorners(samples.map((s, i) => ({ x: s.x, y: s.y, r: radii[i] })));
  const left: Point[] = [];
  const right: Point[] = [];
  for (let i = 0; i < points.length; i++) {
    const prev = points[Math.max(0, i - 1)];
    const next = points[Math.min(points.length - 1, i + 1)];
    let tx = next.x - prev.x;
    let ty = next.y - prev.y;
    const len = Math.hypot(tx, ty) || 1;
    tx /= len;
    ty /= len;
    // The tangent turned by +90°: (−ty, tx).
    const { x, y, r } = points[i];
    left.push({ x: x - ty * r, y: y + tx * r });
    right.push({ x: x + ty * r, y: y - tx * r });
  }
  const P = (p: Point): [number, number] => [round2(p.x), round2(p.y)];
  const mid = (a: Point, b: Point): Point => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });
  const firstR = round2(Math.max(0.2, points[0].r));
  const lastR = round2(Math.max(0.2, points[points.length - 1].r));
  const last = points.length - 1;
  const path: PathCommand[] = [['M', ...P(right[0])], ['A', firstR, firstR, 0, 0, 0, ...P(left[0])]];
  for (let i = 1; i < left.length; i++) {
    path.push(['Q', ...P(left[i - 1]), ...P(mid(left[i - 1], left[i]))]);
  }
  path.push(['L', ...P(left[last])]);
  path.push(['A', lastR, lastR, 0, 0, 0, ...P(right[last])]);
  for (let i = last - 1; i >= 0; i--) {
    path.push(['Q', ...P(right[i + 1]), ...P(mid(right[i + 1], right[i]))]);
  }
  path.push(['L', ...P(right[0])]);
  path.push(['Z']);
  return { type: 'outline', path };
}

/**
 * Draws a fountain shape with the 2D canvas API (previews and mirrors). The
 * outline is traced command by command: building and parsing path text for
 * every frame of a long stroke costs more than filling it.
 */
export function fillFountainShape(ctx: CanvasRenderingContext2D, shape: FountainShape, color: string): void {
  ctx.fillStyle = color;
  ctx.beginPath();
  if (shape.type === 'dot') ctx.arc(shape.center.x, shape.center.y, shape.radius, 0, Math.PI * 2);
  else traceOutline(ctx, shape.path);
  ctx.fill();
}

function traceOutline(ctx: CanvasRenderingContext2D, path: readonly PathCommand[]): void {
  let x = 0;
  let y = 0;
  for (const c of path) {
    switch (c[0]) {
      case 'M':
        ctx.moveTo((x = c[1]), (y = c[2]));
        break;
      case 'L':
        ctx.lineTo((x = c[1]), (y = c[2]));
        break;
      case 'Q':
        ctx.quadraticCurveTo(c[1], c[2], (x = c[3]), (y = c[4]));
        break;
      case 'A': {
        // The end caps: half circles between points a diameter apart, swept
        // the negative way (sweep flag 0). A radius larger than half the
        // distance (below 0.2) would flatten the cap by under 0.2 px.
        const ex = c[6];
        const ey = c[7];
        const cx = (x + ex) / 2;
        const cy = (y + ey) / 2;
        const radius = Math.hypot(ex - x, ey - y) / 2;
        const from = Math.atan2(y - cy, x - cx);
        if (radius > 0) ctx.arc(cx, cy, radius, from, from - Math.PI, true);
        x = ex;
        y = ey;
        break;
      }
      case 'Z':
        ctx.closePath();
        break;
    }
  }
}

export function toSvgPathData(path: readonly PathCommand[]): string {
  return path.map((c) => c.join(' ')).join(' ');
}
