import { afterEach, describe, expect, it } from 'vitest';
import { NaturalMediaEngine, NaturalMediaLayer, naturalMediaMargin, type NaturalMediaKind } from './natural-media';
import type { Rect } from './marker-raster';
import type { StrokeSample } from './types';

const W = 360;
const H = 240;
const FULL: Rect = { x: 0, y: 0, width: W, height: H };
const RGB = [0x4d, 0x73, 0x5c] as const;

const engines: NaturalMediaEngine[] = [];
const engine = () => {
  const e = new NaturalMediaEngine(W, H);
  engines.push(e);
  return e;
};
afterEach(() => {
  for (const e of engines.splice(0)) e.release();
});

function wave(count = 90, pressure?: (i: number) => number): StrokeSample[] {
  return Array.from({ length: count }, (_, i) => {
    const s: StrokeSample = { x: 30 + i * 3.3, y: 120 + Math.sin(i / 8) * 50 + (i % 5) * 0.4 };
    if (pressure) s.pressure = pressure(i);
    return s;
  });
}

const render = (kind: NaturalMediaKind, seed: number, points: StrokeSample[], weight = 6) =>
  engine().render(points, kind, seed, weight, FULL, RGB).pixels.data;

/** Alpha of the layer's coloured copy, read through a 2D context. */
function outputAlpha(layer: NaturalMediaLayer): Uint8ClampedArray {
  const ctx = layer.output.getContext('2d') as CanvasRenderingContext2D;
  const rgba = ctx.getImageData(0, 0, W, H).data;
  return rgba.filter((_, i) => i % 4 === 3);
}

const alphaOf = (rgba: Uint8ClampedArray) => rgba.filter((_, i) => i % 4 === 3);
/** How many entries differ (comparing whole images with toEqual is slow). */
function differences(a: Uint8ClampedArray, b: Uint8ClampedArray): number {
  expect(a.length).toBe(b.length);
  let n = 0;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) n++;
  return n;
}
const inked = (alpha: Uint8ClampedArray) => alpha.reduce((n, a) => n + (a > 0 ? 1 : 0), 0);

describe.each(['pencil', 'watercolor'] as const)('%s engine', (kind) => {
  const pen = wave(90, (i) => 0.2 + 0.8 * Math.abs(Math.sin(i / 11)));

  it('renders the same pixels for the same seed and others for another seed', () => {
    const a = render(kind, 777, pen);
    expect(inked(alphaOf(a))).toBeGreaterThan(2000);
    expect(differences(render(kind, 777, pen), a)).toBe(0);
    expect(differences(render(kind, 778, pen), a)).toBeGreaterThan(2000);
  });

  it('inks in the stroke colour only, translucent where the stamps are few', () => {
    const rgba = render(kind, 5, pen);
    const alphas: number[] = [];
    for (let i = 0; i < rgba.length; i += 4) {
      if (rgba[i + 3] === 0) continue;
      expect([rgba[i], rgba[i + 1], rgba[i + 2]]).toEqual([...RGB]);
      alphas.push(rgba[i + 3]);
    }
    alphas.sort((x, y) => x - y);
    // Soft edges and texture: a spread of coverage, not a solid fill.
    expect(alphas[Math.floor(alphas.length * 0.25)]).toBeLessThan(alphas[Math.floor(alphas.length * 0.9)] * 0.6);
  });

  it.each([
    ['one sample per frame', 1],
    ['a few samples per frame', 7],
  ])('drawn as it grows (%s) ends in the pixels of the stroke rendered at once', (_, perFrame) => {
    const layer = new NaturalMediaLayer(engine(), kind, 4242, 6, naturalMediaMargin(kind, 6), RGB);
    const touched: Rect[] = [];
    for (let n = 1; n <= pen.length; n += perFrame) {
      // A pen may press harder on its newest sample before the next one comes.
      const so_far = pen.slice(0, n).map((s, i) => (i === n - 1 ? { ...s, pressure: 0.05 } : s));
      const rect = layer.update(so_far);
      if (rect) touched.push(rect);
    }
    const last = layer.finish(pen, 0.3);
    if (last) touched.push(last);
    const incremental = outputAlpha(layer);
    const once = alphaOf(render(kind, 4242, pen));
    expect(inked(once)).toBeGreaterThan(2000);
    expect(differences(incremental, once)).toBe(0);
    // The coloured copy took only the rectangles the new stamps touched, and
    // those covered every stamp: ink outside them would be missing above.
    const area = touched.reduce((sum, r) => sum + r.width * r.height, 0);
    expect(area).toBeLessThan(touched.length * W * H * 0.2);
  });

  it('keeps every stamp inside the points\u2019 box grown by the margin', () => {
    const layer = new NaturalMediaLayer(engine(), kind, 9, 8, naturalMediaMargin(kind, 8), RGB);
    const zigzag = Array.from({ length: 40 }, (_, i) => ({ x: 120 + (i % 2) * 60, y: 80 + i * 2, pressure: i % 3 ? 1 : 0.1 }));
    layer.finish(zigzag, 0.4);
    const region = layer.region!;
    const alpha = outputAlpha(layer);
    let outside = 0;
    let inside = 0;
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        if (!alpha[y * W + x]) continue;
        const within = x >= region.x && x < region.x + region.width && y >= region.y && y < region.y + region.height;
        if (within) inside++;
        else outside++;
      }
    }
    expect(inside).toBeGreaterThan(500);
    expect(outside).toBe(0);
  });

  it('draws a wider line under more pressure', () => {
    const line = (pressure: number) =>
      Array.from({ length: 60 }, (_, i) => ({ x: 60 + i * 4, y: 120, pressure }));
    // Rows of ink across the line in the middle third, averaged over its columns.
    const thickness = (pressure: number) => {
      const alpha = alphaOf(render(kind, 11, line(pressure), 8));
      let rows = 0;
      for (let x = 140; x < 220; x++) for (let y = 0; y < H; y++) if (alpha[y * W + x] > 24) rows++;
      return rows / 80;
    };
    const light = thickness(0.15);
    const firm = thickness(1);
    expect(light).toBeGreaterThan(0);
    expect(firm).toBeGreaterThan(1.4 * light);
  });
});

describe('natural-media engine', () => {
  it('marks a click with a dot near the point', () => {
    const layer = new NaturalMediaLayer(engine(), 'pencil', 3, 6, naturalMediaMargin('pencil', 6), RGB);
    layer.update([{ x: 100, y: 100 }]);
    layer.finish([{ x: 100, y: 100 }], 0.3);
    const alpha = outputAlpha(layer);
    let near = 0;
    for (let y = 92; y < 108; y++) for (let x = 92; x < 108; x++) near += alpha[y * W + x] > 0 ? 1 : 0;
    expect(near).toBeGreaterThan(4);
    expect(inked(alpha)).toBe(near);
  });

  it('refuses a surface larger than the texture limit', () => {
    expect(() => new NaturalMediaEngine(70000, 10)).toThrow('Natural-media stroke exceeds the available WebGL texture size.');
  });
});
