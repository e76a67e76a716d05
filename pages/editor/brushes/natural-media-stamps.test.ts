import { describe, expect, it } from 'vitest';
import { STAMP_FLOATS, StampPlanner, maxStampReach, naturalMediaMargin, type NaturalMediaKind } from './natural-media-stamps';
import type { StrokeSample } from './types';

function wave(count: number, step = 3, pressure?: (i: number) => number): StrokeSample[] {
  return Array.from({ length: count }, (_, i) => {
    const s: StrokeSample = { x: 40 + i * step, y: 100 + Math.sin(i / 6) * 30 };
    if (pressure) s.pressure = pressure(i);
    return s;
  });
}

/** Every stamp of a stroke fed in the given chunk sizes (the rest in one go), then ended. */
function plan(kind: NaturalMediaKind, seed: number, weight: number, samples: StrokeSample[], chunks: number[] = []): number[] {
  const planner = new StampPlanner(kind, seed, weight);
  const out: number[] = [];
  const take = (data: Float32Array) => data.forEach((v) => out.push(v));
  let at = 0;
  for (const size of chunks) {
    take(planner.add(samples.slice(at, at + size)).data);
    at += size;
  }
  take(planner.add(samples.slice(at)).data);
  take(planner.end().data);
  return out;
}

const radii = (data: number[]) => data.filter((_, i) => i % STAMP_FLOATS === 2);
const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;

describe.each(['pencil', 'watercolor'] as const)('%s stamps', (kind) => {
  const samples = wave(80, 3, (i) => 0.3 + 0.6 * Math.abs(Math.sin(i / 9)));

  it('are the same for the same seed and differ for another', () => {
    const a = plan(kind, 4242, 5, samples);
    expect(a.length).toBeGreaterThan(100 * STAMP_FLOATS);
    expect(plan(kind, 4242, 5, samples)).toEqual(a);
    expect(plan(kind, 4243, 5, samples)).not.toEqual(a);
  });

  it.each([
    ['one sample at a time', Array(80).fill(1)],
    ['uneven chunks', [1, 2, 17, 3, 30]],
    ['an empty chunk between', [10, 0, 0, 25]],
  ])('fed %s equal the stroke fed at once', (_, chunks) => {
    expect(plan(kind, 99, 5, samples, chunks)).toEqual(plan(kind, 99, 5, samples));
  });

  it('grow with pressure', () => {
    const light = radii(plan(kind, 7, 8, wave(60, 3, () => 0.15)));
    const firm = radii(plan(kind, 7, 8, wave(60, 3, () => 1)));
    expect(mean(firm)).toBeGreaterThan(1.8 * mean(light));
    // No pressure counts as full pressure.
    expect(radii(plan(kind, 7, 8, wave(60, 3)))).toEqual(firm);
  });

  it('lay the same ink per length however finely the pointer was sampled', () => {
    const line = (step: number) => Array.from({ length: Math.round(300 / step) + 1 }, (_, i) => ({ x: 50 + i * step, y: 80 }));
    const fine = plan(kind, 5, 6, line(0.3)).length;
    const coarse = plan(kind, 5, 6, line(12)).length;
    expect(Math.abs(fine - coarse) / coarse).toBeLessThan(0.1);
  });

  it.each([0.75, 3, 12, 40])('stay inside the stroke margin at weight %s', (weight) => {
    // Hard pressure turns, slow and fast, to push scatter and size to their limits.
    const zigzag = Array.from({ length: 60 }, (_, i) => ({ x: 100 + i * (i % 7 === 0 ? 20 : 1), y: 100 + (i % 2) * 15, pressure: i % 3 ? 0.01 : 1 }));
    const data = plan(kind, 31337, weight, zigzag);
    const margin = naturalMediaMargin(kind, weight);
    expect(maxStampReach(kind, weight)).toBeLessThan(margin);
    const reach = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
    for (let o = 0; o < data.length; o += STAMP_FLOATS) {
      const [x, y, radius] = data.slice(o, o + 3);
      reach.minX = Math.min(reach.minX, x - radius);
      reach.minY = Math.min(reach.minY, y - radius);
      reach.maxX = Math.max(reach.maxX, x + radius);
      reach.maxY = Math.max(reach.maxY, y + radius);
    }
    const xs = zigzag.map((p) => p.x);
    const ys = zigzag.map((p) => p.y);
    expect(reach.minX).toBeGreaterThan(Math.min(...xs) - margin);
    expect(reach.maxX).toBeLessThan(Math.max(...xs) + margin);
    expect(reach.minY).toBeGreaterThan(Math.min(...ys) - margin);
    expect(reach.maxY).toBeLessThan(Math.max(...ys) + margin);
  });

  it('marks the touch-down of a click, and the stroke cannot grow after its end', () => {
    const planner = new StampPlanner(kind, 1, 5);
    const first = planner.add([{ x: 10, y: 10 }]);
    expect(first.count).toBeGreaterThan(0);
    expect(planner.end().count).toBe(0);
    expect(() => planner.add([{ x: 20, y: 10 }])).toThrow();
  });
});
