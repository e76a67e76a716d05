import { describe, expect, it } from 'vitest';
import { laserColor, smoothTrail } from './pointer-drawing';

describe('smoothTrail', () => {
  it('rounds a corner within 18 px of it, keeps both ends and never runs back in time or length', () => {
    const trail = [{ x: 0, y: 0, t: 0 }, { x: 100, y: 0, t: 100 }, { x: 100, y: 100, t: 200 }];
    const points = smoothTrail(trail);
    expect(points[0]).toMatchObject({ x: 0, y: 0, s: 0 });
    expect(points.at(-1)).toMatchObject({ x: 100, y: 100, t: 200 });
    for (let i = 1; i < points.length; i++) {
      expect(points[i].t).toBeGreaterThanOrEqual(points[i - 1].t);
      expect(points[i].s).toBeGreaterThan(points[i - 1].s);
    }
    // The corner itself is cut: no point comes closer to (100, 0) than the curve does.
    const nearest = Math.min(...points.map((p) => Math.hypot(p.x - 100, p.y)));
    expect(nearest).toBeGreaterThan(4);
    expect(nearest).toBeLessThan(18);
    // The curve is shorter than the polyline, longer than the chord.
    expect(points.at(-1)!.s).toBeLessThan(200);
    expect(points.at(-1)!.s).toBeGreaterThan(Math.hypot(100, 100));
  });

  it('cuts a long straight run into at most 64 steps', () => {
    expect(smoothTrail([{ x: 0, y: 0, t: 0 }, { x: 1000, y: 0, t: 10 }])).toHaveLength(65);
  });

  it('leaves a single point alone', () => {
    expect(smoothTrail([{ x: 3, y: 4, t: 5 }])).toEqual([{ x: 3, y: 4, t: 5, s: 0 }]);
  });
});

describe('laserColor', () => {
  it.each([
    ['sky', 0, 0, 0, 0.5, 'rgba(14, 165, 233, 0.500)'],
    ['coral', 0, 0, 0, 1, 'rgba(244, 63, 94, 1.000)'],
    ['unknown', 0, 0, 0, 0.25, 'rgba(14, 165, 233, 0.250)'],
    // Hue 300 · a / max(120, L) − now · 0.14, made non-negative.
    ['rainbow', 60, 100, 0, 0.9, 'hsla(150.0, 95%, 60%, 0.900)'],
    ['rainbow', 0, 100, 1000, 1, 'hsla(220.0, 95%, 60%, 1.000)'],
  ])('%s at %d of %d, time %d', (id, a, total, now, alpha, expected) => {
    expect(laserColor(id, a, total, now, alpha)).toBe(expected);
  });
});
