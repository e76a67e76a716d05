import { describe, expect, it } from 'vitest';
import { fitMargin, fitView, touchView, wheelView, zoomViewAt, type View } from './view-math';

const at = (zoom: number): View => ({ zoom, x: 0, y: 0 });

describe('zoom', () => {
  it.each([
    [7.5, 1.2, 8], [0.11, 1 / 1.2, 0.1], [1, 1.2, 1.2], [50, 1.2, 8], [50, 1 / 1.2, 8], [0.05, 1.2, 0.1],
  ])('at %s by %s gives %s', (zoom, factor, expected) => {
    expect(zoomViewAt(at(zoom), 0, 0, factor).zoom).toBeCloseTo(expected, 12);
  });

  it('keeps the scene point under the pointer', () => {
    const view = { zoom: 1.5, x: 40, y: -30 };
    const next = zoomViewAt(view, 300, 200, 2);
    const scene = (v: View) => [(300 - v.x) / v.zoom, (200 - v.y) / v.zoom];
    expect(scene(next)[0]).toBeCloseTo(scene(view)[0], 10);
    expect(scene(next)[1]).toBeCloseTo(scene(view)[1], 10);
  });
});

describe('fit', () => {
  it('with no objects resets to 100% at the origin', () => {
    expect(fitView(null, 800, 600, 100)).toEqual({ zoom: 1, x: 0, y: 0 });
  });
  it('caps at 4 for a tiny object and centres it', () => {
    const view = fitView({ left: 100, top: 100, right: 110, bottom: 104 }, 800, 600, 168);
    expect(view.zoom).toBe(4);
    expect(105 * view.zoom + view.x).toBe(400);
    expect(102 * view.zoom + view.y).toBe(300);
  });
  it('uses the tighter side and floors at 0.1', () => {
    expect(fitView({ left: 0, top: 0, right: 1000, bottom: 100 }, 800, 600, 200).zoom).toBeCloseTo(0.6, 12);
    expect(fitView({ left: 0, top: 0, right: 1e6, bottom: 1 }, 800, 600, 200).zoom).toBe(0.1);
  });
  it.each([
    [1600, 1000, 205],
    [800, 600, 168],
    [400, 900, 112],
  ])('leaves a margin of at most 205 and 0.28 of the shorter side on %i × %i', (width, height, margin) => {
    expect(fitMargin(width, height)).toBeCloseTo(margin, 9);
  });
});

describe('wheel', () => {
  const base = { deltaX: 0, deltaY: 0, deltaMode: 0, ctrlKey: false, x: 100, y: 50 };
  it('Ctrl with delta −100 zooms in by about 10.5% about the pointer', () => {
    const next = wheelView(at(1), { ...base, ctrlKey: true, deltaY: -100 }, 600);
    expect(next.zoom).toBeCloseTo(1.1052, 4);
    expect((100 - next.x) / next.zoom).toBeCloseTo(100, 10);
  });
  it('Ctrl with delta +100 zooms out to about 90.5%', () => {
    expect(wheelView(at(1), { ...base, ctrlKey: true, deltaY: 100 }, 600).zoom).toBeCloseTo(0.9048, 4);
  });
  it.each([
    ['pixels', 0, 3, 3], ['lines', 1, 3, 48], ['pages', 2, 1, 600],
  ])('pans in %s mode', (_name, deltaMode, delta, pixels) => {
    const next = wheelView(at(2), { ...base, deltaMode, deltaY: delta, deltaX: -delta }, 600);
    expect(next).toEqual({ zoom: 2, x: pixels, y: -pixels });
  });
});

describe('two-finger touch', () => {
  it('pans by the midpoint and pinches about it', () => {
    const prev = { a: { x: 100, y: 100 }, b: { x: 200, y: 100 } };
    const cur = { a: { x: 90, y: 110 }, b: { x: 290, y: 110 } };
    const next = touchView(at(1), prev, cur);
    expect(next.zoom).toBeCloseTo(2, 12);
    // The scene point under the old midpoint (150, 100) is now under the new one.
    expect(150 * next.zoom + next.x).toBeCloseTo(190, 10);
    expect(100 * next.zoom + next.y).toBeCloseTo(110, 10);
  });
  it('does not zoom when the fingers are 10 px apart or closer', () => {
    const next = touchView(at(1), { a: { x: 0, y: 0 }, b: { x: 10, y: 0 } }, { a: { x: 5, y: 5 }, b: { x: 35, y: 5 } });
    expect(next).toEqual({ zoom: 1, x: 15, y: 5 });
  });
});
