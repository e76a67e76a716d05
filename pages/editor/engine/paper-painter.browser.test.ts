import { describe, expect, it } from 'vitest';
import { page } from 'vitest/browser';
import { paintPaper, paperBaseColor } from './paper-painter';
import { textureTilePixels, TEXTURED_PAPERS } from './texture-tiles';
import { applyScreenPaper } from './paper-screen';
import { PAPER_NAMES, OLDER_PAPER_NAMES, type Appearance } from '../document/papers';

function paint(paper: string, appearance: Appearance, left: number, top: number, scale: number, size = 160) {
  const canvas = new OffscreenCanvas(size, size);
  const ctx = canvas.getContext('2d')!;
  paintPaper(ctx, paper, appearance, size, size, left, top, scale);
  return (x: number, y: number) => [...ctx.getImageData(x, y, 1, 1).data];
}

const hex = (color: string) => [1, 3, 5].map((i) => Number.parseInt(color.slice(i, i + 2), 16)).concat(255);

describe('paintBackground', () => {
  it.each([
    ['white', 'light', '#ffffff'], ['white', 'dark', '#0e0e10'], ['paper', 'light', '#fcfcfb'],
    ['grid', 'dark', '#121214'], ['unknown', 'light', '#ffffff'], ['unknown', 'dark', '#121214'],
  ] as const)('fills %s/%s with %s between its marks', (paper, appearance, color) => {
    expect(paperBaseColor(paper, appearance)).toBe(color);
    expect(paint(paper, appearance, 0, 0, 1)(7, 7)).toEqual(hex(color));
  });

  it.each(['watercolor', 'linen', 'kraft', 'slate'].flatMap((p) => [[p, 'light'], [p, 'dark']] as const))(
    'lays the %s/%s texture tile pixel for pixel', (paper, appearance) => {
      const canvas = new OffscreenCanvas(160, 160);
      const ctx = canvas.getContext('2d')!;
      paintPaper(ctx, paper, appearance, 160, 160, 37, -11, 1.7);
      const painted = ctx.getImageData(0, 0, 160, 160).data;
      const expected = textureTilePixels(paper as (typeof TEXTURED_PAPERS)[number], appearance);
      let differing = 0;
      for (let i = 0; i < expected.length; i++) if (painted[i] !== expected[i]) differing += 1;
      expect(differing).toBe(0);
    });

  it('puts grid lines at the phase of left/top', () => {
    // left 10.5 at scale 1: first line at ((−10.5 mod 24) + 24) mod 24 = 13.5, covering column 13 exactly.
    const at = paint('grid', 'light', 10.5, -3.5, 1);
    expect(at(13, 40)).toEqual(hex('#e0e4ea'));
    expect(at(37, 40)).toEqual(hex('#e0e4ea'));
    expect(at(40, 3)).toEqual(hex('#e0e4ea'));
    expect(at(20, 40)).toEqual(hex('#fcfcfb'));
  });

  it('puts dots every full step at the phase, growing with scale', () => {
    // left −5.5: dot centres at pixel centres 5.5, 29.5, … so radius 1 covers each whole pixel.
    const at = paint('paper', 'light', -5.5, -5.5, 1);
    expect(at(5, 5)).toEqual(hex('#c9cdd2'));
    expect(at(29, 29)).toEqual(hex('#c9cdd2'));
    expect(at(17, 17)).toEqual(hex('#fcfcfb'));
    const big = paint('paper', 'light', 0, 0, 4);
    expect(big(96 + 3, 96)).toEqual(hex('#c9cdd2')); // radius 4.6 at scale 4
  });

  it('draws engineering major lines every four steps with their own phase', () => {
    const at = paint('engineering', 'light', 0.5, 0.5, 1, 200);
    const minor = at(23, 150);
    const major = at(95, 150);
    const between = at(50, 150);
    expect(major[1]).toBeLessThan(minor[1]);
    expect(minor[1]).toBeLessThan(between[1] + 1);
  });

  it.each([
    ['notebook', 'light', 23, '#c2d3df', 10, '#fffaf0'],
    ['notebook', 'dark', 23, '#454a51', 10, '#252320'],
    ['manuscript', 'light', 16, '#c8bbb0', 60, '#faf6f0'],
  ] as const)('tiles the older paper %s/%s', (paper, appearance, lineRow, line, plainRow, base) => {
    const at = paint(paper, appearance, 0, 0, 1, 96);
    expect(at(5, lineRow)).toEqual(hex(line));
    expect(at(5, plainRow)).toEqual(hex(base));
  });
});

describe('papers on screen', () => {
  it('shows every paper in light and dark (screenshots kept with the test output)', async () => {
    const element = document.createElement('div');
    element.style.cssText = 'position:fixed;inset:0;width:480px;height:320px';
    document.body.append(element);
    try {
      for (const paper of [...PAPER_NAMES, ...OLDER_PAPER_NAMES]) {
        for (const appearance of ['light', 'dark'] as const) {
          applyScreenPaper(element, paper, appearance, { zoom: 1.5, x: 13, y: 7 });
          expect(element.style.backgroundColor).not.toBe('');
          await page.screenshot({ element, path: `__screenshots__/papers/${paper}-${appearance}.png` });
        }
      }
    } finally {
      element.remove();
    }
  });
});
