import { describe, expect, it } from 'vitest';
import { cutCorners, fountainRadii, fountainShape, smoothRadii } from './fountain';
import type { StrokeSample } from './types';

const line = (count: number, step: number, dt: number): StrokeSample[] =>
  Array.from({ length: count }, (_, i) => ({ x: i * step, y: 0, time: i * dt }));

describe('fountain radii', () => {
  it('is thinner for a fast stroke, down to 0.26 of w/2', () => {
    const slow = fountainRadii(line(5, 2, 20), 10); // 0.1 px/ms
    const fast = fountainRadii(line(5, 40, 4), 10); // 10 px/ms
    expect(slow[2]).toBeCloseTo(5 * (1.18 - 0.042));
    expect(fast[2]).toBeCloseTo(5 * 0.26);
    expect(fast[2]).toBeLessThan(slow[2]);
    // The first sample has no distance: full 1.18.
    expect(fast[0]).toBeCloseTo(5 * 1.18);
  });

  it('uses 16 ms without times and 4 ms as the shortest interval', () => {
    const untimed = fountainRadii([{ x: 0, y: 0 }, { x: 16, y: 0 }], 2);
    expect(untimed[1]).toBeCloseTo(1.18 - 0.42);
    const burst = fountainRadii([{ x: 0, y: 0, time: 100 }, { x: 2, y: 0, time: 100 }], 2);
    expect(burst[1]).toBeCloseTo(1.18 - 0.42 * 0.5);
  });

  it('mixes pen pressure with the speed factor', () => {
    const [, r] = fountainRadii([{ x: 0, y: 0 }, { x: 0, y: 0, pressure: 1 }], 2);
    expect(r).toBeCloseTo((0.28 + 0.96) * 0.72 + 0.28 * 1.18);
  });

  it('smooths forward then backward', () => {
    const s = smoothRadii([1, 1, 11]);
    // forward: 1, 1, 4.5; backward: 4.5, 0.65·4.5 + 0.35·1, 0.65·3.275 + 0.35·1
    expect(s[2]).toBeCloseTo(4.5);
    expect(s[1]).toBeCloseTo(3.275);
    expect(s[0]).toBeCloseTo(0.65 * 3.275 + 0.35);
  });
});

describe('cutCorners', () => {
  it('keeps the ends and cuts each inner corner at a quarter and three quarters', () => {
    const out = cutCorners([
      { x: 0, y: 0, r: 0 },
      { x: 4, y: 0, r: 4 },
      { x: 4, y: 4, r: 8 },
    ]);
    expect(out).toEqual([
      { x: 0, y: 0, r: 0 },
      { x: 3, y: 0, r: 3 },
      { x: 4, y: 1, r: 5 },
      { x: 4, y: 4, r: 8 },
    ]);
  });

  it('leaves two points as they are', () => {
    expect(cutCorners([{ x: 0, y: 0, r: 1 }, { x: 5, y: 5, r: 2 }])).toHaveLength(2);
  });
});

describe('fountainShape', () => {
  it.each([
    ['one sample', [{ x: 7, y: 8 }]],
    ['a path shorter than 0.5', [{ x: 7, y: 8 }, { x: 7.2, y: 8 }, { x: 7.4, y: 8 }]],
  ])('a click leaves a dot of radius 0.55w (%s)', (_, samples) => {
    expect(fountainShape(samples, 10)).toEqual({ type: 'dot', center: { x: 7, y: 8 }, radius: 5.5 });
  });

  it('draws a closed outline with arc ends, rounded to 0.01', () => {
    const shape = fountainShape(
      [
        { x: 0, y: 0 },
        { x: 10, y: 0 },
      ],
      4,
    );
    expect(shape?.type).toBe('outline');
    const path = shape!.type === 'outline' ? shape!.path : [];
    const letters = path.map((c) => c[0]).join('');
    expect(letters).toBe('MAQLAQLZ');
    const [r0] = smoothRadii(fountainRadii([{ x: 0, y: 0 }, { x: 10, y: 0 }], 4));
    expect(r0).toBeCloseTo(2.24);
    // The right edge is the tangent turned by −90° (above the line in y-down space).
    expect(path[0]).toEqual(['M', 0, -2.24]);
    expect(path[1]).toEqual(['A', 2.24, 2.24, 0, 0, 0, 0, 2.24]);
    for (const c of path) for (const v of c.slice(1) as number[]) expect(Math.round(v * 100) / 100).toBe(v);
  });

  it('a fast stroke gives a thinner outline than a slow one', () => {
    const halfWidth = (samples: StrokeSample[]): number => {
      const shape = fountainShape(samples, 10)!;
      if (shape.type !== 'outline') throw new Error('expected outline');
      // Measured in the middle third, away from the ends' smoothing.
      const xs = samples.map((p) => p.x);
      const [lo, hi] = [Math.max(...xs) / 3, (2 * Math.max(...xs)) / 3];
      const ys = shape.path.flatMap((c) => (c[0] === 'Q' && (c[3] as number) > lo && (c[3] as number) < hi ? [c[4] as number] : []));
      return Math.max(...ys.map(Math.abs));
    };
    const slow = halfWidth(line(12, 2, 30));
    const fast = halfWidth(line(12, 60, 4));
    expect(fast).toBeLessThan(slow * 0.5);
  });
});
