import { describe, expect, it } from 'vitest';
import { MarkerRaster, layerPixel, markerPixelRatio } from './marker-raster';
import type { Point } from './types';

function draw(points: Point[], tip = 16): MarkerRaster {
  const raster = new MarkerRaster(400, 400, tip, 1);
  for (const p of points) raster.add(p);
  raster.end();
  return raster;
}

function maxAlpha(raster: MarkerRaster, region?: { x0: number; y0: number; x1: number; y1: number }): number {
  const { x0 = 0, y0 = 0, x1 = raster.width, y1 = raster.height } = region ?? {};
  let max = 0;
  for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) max = Math.max(max, raster.alphaAt(x, y));
  return max;
}

/** Samples every `step` pixels along a polyline. */
function walk(corners: Point[], step = 2): Point[] {
  const out: Point[] = [corners[0]];
  for (let i = 1; i < corners.length; i++) {
    const a = corners[i - 1];
    const b = corners[i];
    const n = Math.ceil(Math.hypot(b.x - a.x, b.y - a.y) / step);
    for (let k = 1; k <= n; k++) out.push({ x: a.x + ((b.x - a.x) * k) / n, y: a.y + ((b.y - a.y) * k) / n });
  }
  return out;
}

describe('marker layering', () => {
  it('does not build up ink along a straight stroke', () => {
    const raster = draw(walk([{ x: 50, y: 100 }, { x: 350, y: 100 }]));
    expect(maxAlpha(raster)).toBeCloseTo(0.32, 5);
  });

  it('does not darken where the stroke doubles back within three tip lengths', () => {
    // Out 20 px and back: the return is at most 40 px (< 3 × 16) along the stroke.
    const raster = draw(walk([{ x: 100, y: 100 }, { x: 120, y: 100 }, { x: 100, y: 100 }], 1));
    expect(maxAlpha(raster)).toBeCloseTo(0.32, 5);
  });

  it('darkens where the stroke crosses a part further back', () => {
    // A loop: along y=100, down, back left and up across the first leg.
    const raster = draw(
      walk([
        { x: 50, y: 100 },
        { x: 300, y: 100 },
        { x: 300, y: 250 },
        { x: 150, y: 250 },
        { x: 150, y: 30 },
      ]),
    );
    const crossing = maxAlpha(raster, { x0: 140, y0: 90, x1: 160, y1: 110 });
    expect(crossing).toBeCloseTo(0.32 + 0.32 * 0.68, 3);
    // Away from the crossing it stays single-layered.
    expect(maxAlpha(raster, { x0: 60, y0: 80, x1: 120, y1: 120 })).toBeCloseTo(0.32, 5);
  });

  it('replaces a weaker earlier layer with a stronger one instead of adding', () => {
    const first = layerPixel(0, 0, 0, 100, 1, 16)!;
    const stronger = layerPixel(first.alpha, first.distance, first.coverage, 255, 5, 16)!;
    expect(stronger.alpha).toBeCloseTo(0.32);
    expect(stronger.coverage).toBe(255);
    expect(layerPixel(stronger.alpha, stronger.distance, 255, 200, 9, 16)).toBeNull();
  });
});

describe('marker raster', () => {
  it('leaves a small chisel mark for a click', () => {
    const raster = draw([{ x: 200, y: 200 }]);
    const dirty = raster.dirty!;
    expect(dirty).not.toBeNull();
    // A 16 px tip at −36°: the mark spans roughly the tip, not more.
    expect(dirty.width).toBeGreaterThan(10);
    expect(dirty.width).toBeLessThan(20);
    expect(dirty.height).toBeLessThan(dirty.width);
    expect(raster.alphaAt(200, 200)).toBeCloseTo(0.32, 5);
  });

  it('reports changed regions once and reads pixels in the given colour', () => {
    const raster = draw(walk([{ x: 10, y: 10 }, { x: 40, y: 10 }]));
    const changed = raster.takeChanged()!;
    expect(changed).toEqual(raster.dirty);
    expect(raster.takeChanged()).toBeNull();
    const px = raster.readPixels({ x: 20, y: 10, width: 1, height: 1 }, [1, 2, 3]);
    expect([...px]).toEqual([1, 2, 3, Math.round(0.32 * 255)]);
  });

  it('clips stamps at the surface edges', () => {
    const raster = draw([{ x: -5, y: -5 }, { x: 3, y: 3 }]);
    const dirty = raster.dirty!;
    expect(dirty.x).toBe(0);
    expect(dirty.y).toBe(0);
  });

  it.each([
    [1, 800, 600, 1],
    [3, 800, 600, 2],
    [2, 3000, 1000, 4096 / 3000],
    [2, 10000, 100, 0.5],
    [0.25, 800, 600, 0.5],
  ])('pixel ratio for dpr %s on %sx%s is %s', (dpr, w, h, expected) => {
    expect(markerPixelRatio(dpr, w, h)).toBeCloseTo(expected);
  });
});
