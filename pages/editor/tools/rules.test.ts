import { describe, expect, it } from 'vitest';
import { dragBox, keepsShape } from './shape-geometry';
import { IMAGE_TOO_LARGE, imageSizeError, placementScale, sniffImageType } from './image-rules';
import { MAGNET_PRESETS, magnetPreset, magnetPreviewFactor, magnetScale, needsRescale } from './magnet-presets';
import { guideFor, shiftLockedAxis, snapAxis, spanX, type Span } from './snapping';
import { lockedMove } from './nudge-rules';
import { widenOutlinePolygon } from './stroke-geometry';
import { clampWidth } from './style-actions';

describe('shape boxes', () => {
  it.each([
    [{ x: 10, y: 10 }, { x: 40, y: 20 }, false, { left: 10, top: 10, width: 30, height: 10 }],
    [{ x: 10, y: 10 }, { x: 40, y: 20 }, true, { left: 10, top: 10, width: 30, height: 30 }],
    [{ x: 10, y: 10 }, { x: -20, y: 15 }, true, { left: -20, top: 10, width: 30, height: 30 }],
    [{ x: 10, y: 10 }, { x: 5, y: -30 }, true, { left: -30, top: -30, width: 40, height: 40 }],
  ])('%j → %j (square %s)', (from, to, square, box) => {
    expect(dragBox(from, to, square)).toEqual(box);
  });

  it('keeps a shape whose larger side reaches 3 units', () => {
    expect(keepsShape(2, 2)).toBe(false);
    expect(keepsShape(3, 0)).toBe(true);
    expect(keepsShape(2.99, 2.99)).toBe(false);
  });
});

describe('images', () => {
  it.each([
    [840, 200, 0.5],
    [100, 4200, 0.1],
    [420, 420, 1],
    [300, 10, 1],
  ])('%i × %i is placed at scale %f', (w, h, scale) => {
    expect(placementScale(w, h)).toBeCloseTo(scale, 12);
    expect(Math.max(w, h) * placementScale(w, h)).toBeLessThanOrEqual(420 + 1e-9);
  });

  it.each([
    [20_000, 100, IMAGE_TOO_LARGE],
    [16_384, 100, null],
    [16_385, 1, IMAGE_TOO_LARGE],
    [8_000, 8_001, IMAGE_TOO_LARGE],
    [8_000, 8_000, null],
    [0, 10, IMAGE_TOO_LARGE],
    [10.5, 10, IMAGE_TOO_LARGE],
  ])('%i × %i → %s', (w, h, error) => {
    expect(imageSizeError(w, h)).toBe(error);
  });

  it('recognises the three source formats by their bytes only', () => {
    const bytes = (...b: number[]) => new Uint8Array([...b, ...new Array(16).fill(0)]);
    expect(sniffImageType(bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a))).toBe('image/png');
    expect(sniffImageType(bytes(0xff, 0xd8, 0xff, 0xe0))).toBe('image/jpeg');
    expect(sniffImageType(bytes(0x52, 0x49, 0x46, 0x46, 1, 2, 3, 4, 0x57, 0x45, 0x42, 0x50))).toBe('image/webp');
    expect(sniffImageType(bytes(0x47, 0x49, 0x46, 0x38))).toBeNull();
    expect(sniffImageType(new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg"/>'))).toBeNull();
  });
});

describe('magnets', () => {
  it('has the ten presets with their sizes; any other id is the circle', () => {
    expect(MAGNET_PRESETS.map((p) => `${p.id} ${p.width}x${p.height}`)).toEqual([
      'circle 44x44', 'square 44x44', 'capsule 60x30', 'triangle 46x42', 'diamond 46x46',
      'star 48x46', 'hexagon 48x44', 'heart 46x42', 'bookmark 38x48', 'pointer 54x36',
    ]);
    expect(magnetPreset('heart')).toMatchObject({ rim: '#9a3412', labelKey: 'magnet.heart' });
    for (const id of ['nope', '', null, undefined, 7, '__proto__']) expect(magnetPreset(id).id).toBe('circle');
  });

  it('keeps the on-screen size when not following the zoom', () => {
    expect(magnetScale(true, 3)).toBe(1);
    expect(magnetScale(false, 2)).toBe(0.5);
    expect(magnetScale(false, 0.01)).toBe(20);
    expect(magnetPreviewFactor(true, 0.2)).toBe(0.5);
    expect(magnetPreviewFactor(true, 5)).toBe(2.2);
    expect(magnetPreviewFactor(false, 5)).toBe(1);
    expect(needsRescale(0.5, 0.50009)).toBe(false);
    expect(needsRescale(0.5, 0.5002)).toBe(true);
  });
});

describe('snapping', () => {
  const moved: Span = [100, 125, 150];

  it('takes the closest pair within 6 / zoom', () => {
    const candidates: Span[] = [[0, 53, 104], [200, 228, 254.5]];
    expect(snapAxis(moved, candidates, null, 1)).toEqual({ candidate: 0, movedPart: 0, candidatePart: 2, delta: 4 });
    expect(snapAxis(moved, [[300, 310, 320]], null, 1)).toBeNull();
    // At 200% the reach halves to 3 units.
    expect(snapAxis(moved, [[0, 53, 104]], null, 2)).toBeNull();
    expect(snapAxis(moved, [[0, 53, 156]], null, 0.5)).toMatchObject({ movedPart: 2, delta: 6 });
  });

  it('keeps the previous snap up to 10 / zoom even when another pair is closer', () => {
    const candidates: Span[] = [[0, 50, 109], [151, 160, 170]];
    const previous = { candidate: 0, movedPart: 0, candidatePart: 2, delta: 0 };
    expect(snapAxis(moved, candidates, previous, 1)).toEqual({ ...previous, delta: 9 });
    expect(snapAxis([98, 123, 148], candidates, previous, 1)).toMatchObject({ candidate: 1, movedPart: 2, delta: 3 });
  });

  it('draws the guide along the met line across both boxes plus 12 / zoom', () => {
    const movedBox = { left: 100, top: 0, width: 50, height: 20 };
    const other = { left: 150, top: 100, width: 30, height: 30 };
    const snap = { candidate: 0, movedPart: 2, candidatePart: 0, delta: 0 };
    expect(spanX(other)).toEqual([150, 165, 180]);
    expect(guideFor('x', movedBox, other, snap, 2)).toEqual({ x1: 150, y1: -6, x2: 150, y2: 136 });
    expect(guideFor('y', movedBox, other, { ...snap, candidatePart: 1 }, 1)).toEqual({ x1: 88, y1: 115, x2: 192, y2: 115 });
  });

  it('locks Shift drags to the axis moved farther, horizontal on ties', () => {
    expect(shiftLockedAxis(10, 3)).toBe('x');
    expect(shiftLockedAxis(-2, -9)).toBe('y');
    expect(shiftLockedAxis(5, -5)).toBe('x');
  });
});

describe('nudging', () => {
  it('does not move along a locked axis', () => {
    expect(lockedMove(3, 4, true, false)).toEqual({ dx: 0, dy: 4 });
    expect(lockedMove(3, 4, true, true)).toEqual({ dx: 0, dy: 0 });
  });
});

describe('width', () => {
  it.each([[0, 1], [120, 80], ['', 1], ['abc', 1], ['12', 12], [5.4, 5], [-3, 1]])('%j → %i', (input, width) => {
    expect(clampWidth(input)).toBe(width);
  });

  it('widens an old outline polygon pairwise about the pair midpoints', () => {
    const points = [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 4 }, { x: 0, y: 4 }];
    expect(widenOutlinePolygon(points, 4, 8)).toEqual([
      { x: 0, y: -2 }, { x: 10, y: -2 }, { x: 10, y: 6 }, { x: 0, y: 6 },
    ]);
    // Without a stored width the pairs' average distance (4) is the old width.
    expect(widenOutlinePolygon(points, undefined, 2)[0]).toEqual({ x: 0, y: 1 });
  });
});
