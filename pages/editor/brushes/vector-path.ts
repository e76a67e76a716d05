import type { PathCommand, Point } from './types';

const sign = (v: number): number => (v > 0 ? 1 : v < 0 ? -1 : 0);

/**
 * The smoothed path of the "normal" brush and the eraser: quadratic pieces
 * through the midpoints, with both ends nudged by width/1000 along the stroke
 * so that round caps render at the true ends. Returns null for a click without
 * movement (all points within 0.001 of each other on both axes).
 */
export function smoothStrokePath(points: readonly Point[], width: number): PathCommand[] | null {
  if (points.length === 0 || isClick(points)) return null;
  const nudge = width / 1000;
  const first = points[0];
  const last = points[points.length - 1];
  // Too few points to know a direction: the nudge goes along +x.
  let dx = 1;
  let dy = 0;
  if (points.length > 2) {
    dx = sign(points[2].x - points[1].x);
    dy = sign(points[2].y - points[1].y);
  }
  const path: PathCommand[] = [['M', first.x - dx * nudge, first.y - dy * nudge]];
  for (let i = 0; i + 1 < points.length; i++) {
    const a = points[i];
    const b = points[i + 1];
    if (a.x === b.x && a.y === b.y) continue;
    path.push(['Q', a.x, a.y, (a.x + b.x) / 2, (a.y + b.y) / 2]);
  }
  if (points.length > 2) {
    const before = points[points.length - 2];
    dx = sign(last.x - before.x);
    dy = sign(last.y - before.y);
  } else {
    dx = 1;
    dy = 0;
  }
  path.push(['L', last.x + dx * nudge, last.y + dy * nudge]);
  return path;
}

/** The smallest and largest coordinates of a point list. */
export function extentOf(points: readonly Point[]): { minX: number; minY: number; maxX: number; maxY: number } {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const p of points) {
    minX = Math.min(minX, p.x);
    maxX = Math.max(maxX, p.x);
    minY = Math.min(minY, p.y);
    maxY = Math.max(maxY, p.y);
  }
  return { minX, minY, maxX, maxY };
}

function isClick(points: readonly Point[]): boolean {
  const { minX, minY, maxX, maxY } = extentOf(points);
  return maxX - minX < 0.001 && maxY - minY < 0.001;
}

/** The quadratic-midpoint polyline used for preview and fallback lines. */
export function traceMidpointCurve(
  ctx: Pick<CanvasRenderingContext2D, 'moveTo' | 'quadraticCurveTo' | 'lineTo'>,
  points: readonly Point[],
): void {
  if (points.length === 0) return;
  const first = points[0];
  const last = points[points.length - 1];
  const isDot = points.length === 1 || (points.length === 2 && first.x === last.x && first.y === last.y);
  ctx.moveTo(first.x, first.y);
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    ctx.quadraticCurveTo(a.x, a.y, (a.x + b.x) / 2, (a.y + b.y) / 2);
  }
  // A dot needs some length for its round cap to show.
  ctx.lineTo(last.x + (isDot ? 0.001 : 0), last.y);
}
