export interface XY {
  x: number;
  y: number;
}

/**
 * Widens an outline stroke stored as a polygon (older drawings): the first
 * point pairs with the last, the second with the second-to-last, and each
 * pair moves apart from its midpoint by new / old width. Without a stored
 * width the old one is the pairs' average distance.
 */
export function widenOutlinePolygon(points: readonly XY[], baseWidth: number | undefined, width: number): XY[] {
  const n = points.length;
  const pairs = Math.floor(n / 2);
  let old = baseWidth;
  if (!(isFiniteNumber(old) && old! > 0)) {
    let sum = 0;
    for (let i = 0; i < pairs; i++) sum += Math.hypot(points[i].x - points[n - 1 - i].x, points[i].y - points[n - 1 - i].y);
    old = pairs > 0 ? sum / pairs : 0;
  }
  if (!old || old <= 0) return points.map((p) => ({ ...p }));
  const ratio = width / old;
  const out = points.map((p) => ({ ...p }));
  for (let i = 0; i < pairs; i++) {
    const a = points[i];
    const b = points[n - 1 - i];
    const mx = (a.x + b.x) / 2;
    const my = (a.y + b.y) / 2;
    out[i] = { x: mx + (a.x - mx) * ratio, y: my + (a.y - my) * ratio };
    out[n - 1 - i] = { x: mx + (b.x - mx) * ratio, y: my + (b.y - my) * ratio };
  }
  return out;
}

function isFiniteNumber(value: number | undefined): boolean {
  return typeof value === 'number' && Number.isFinite(value);
}
