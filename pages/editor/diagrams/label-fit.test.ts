import { describe, expect, it } from 'vitest';
import { connectorLabelWidth, fitNodeLabel, textUnits } from './label-fit';

/** A label whose lines wrap between any characters: width per character ~ units × size. */
function wrapping(title: string) {
  return (fontSize: number, width: number) => {
    const perLine = Math.max(1, Math.floor(width / fontSize));
    return Math.ceil([...title].length / perLine) * fontSize * 1.16;
  };
}

describe('node label fitting', () => {
  const cjk = (n: number) => '流'.repeat(n);

  it('shrinks 14 CJK characters in a default rectangle to fit one line', () => {
    const fit = fitNodeLabel(cjk(14), 'rectangle', 164, 64, 1, wrapping(cjk(14)));
    expect(fit.width).toBeCloseTo(134.48, 9);
    expect(fit.fontSize).toBeCloseTo(134.48 / 14.5, 9);
    expect(fit.fontSize).toBeCloseTo(9.27, 2);
  });

  it('keeps 15 CJK characters at 15 and wraps them, shrinking only when taller than the inner box', () => {
    expect(fitNodeLabel(cjk(15), 'rectangle', 164, 64, 1, wrapping(cjk(15))).fontSize).toBe(15);
    // 60 characters at 15 take 7 lines: far over 52.48, so shrunk by 0.95 × 52.48 / height.
    const tall = wrapping(cjk(60))(15, 134.48);
    const fit = fitNodeLabel(cjk(60), 'rectangle', 164, 64, 1, wrapping(cjk(60)));
    expect(fit.fontSize).toBeCloseTo(15 * 0.95 * 52.48 / tall, 9);
  });

  it.each([
    ['diamond', 156, 100, 0.46],
    ['circle', 72, 72, 0.64],
    ['ellipse', 148, 58, 0.64],
  ] as const)('uses the inner factor of a %s', (shape, w, h, k) => {
    const fit = fitNodeLabel('Go', shape, w, h, 2, () => 0);
    expect(fit.width).toBeCloseTo(w * 2 * k, 9);
    expect(fit.fontSize).toBe(Math.min(15, (h * 2 * k) / 1.5, (w * 2 * k) / (1.2 + 0.5)));
  });

  it('never goes below size 1', () => {
    expect(fitNodeLabel('x'.repeat(30), 'rectangle', 2, 2, 1, () => 1000).fontSize).toBe(1);
  });
});

describe('units and connector labels', () => {
  it.each([
    ['', 0], ['abc', 1.8], ['é', 0.6], ['是否', 2], ['😀', 1],
  ])('%j has %s units', (text, units) => {
    expect(textUnits(text)).toBeCloseTo(units, 9);
  });

  it.each([
    ['', 48], ['Yes', 48], ['一二三四五', 92], ['a\n一二三四五六七八九十', 172], ['一'.repeat(20), 240],
  ])('a connector titled %j is %s wide', (title, width) => {
    expect(connectorLabelWidth(title)).toBeCloseTo(width, 9);
  });
});
