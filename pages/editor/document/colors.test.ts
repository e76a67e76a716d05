import { describe, expect, it } from 'vitest';
import { COLOR_TOKENS, PALETTES, mixedFill, paletteName, tokenColor } from './colors';
import { resolvePaperName } from './papers';

describe('smart colour palettes', () => {
  it.each([
    ['light', 'paper', 'light'], ['light', 'kraft', 'kraft'], ['dark', 'kraft', 'dark'],
    ['light', 'slate', 'dark'], ['dark', 'blueprint', 'blueprint'], ['light', 'blueprint', 'blueprint'],
  ] as const)('%s on %s uses the %s palette', (appearance, background, expected) => {
    expect(paletteName({ appearance, background })).toBe(expected);
  });

  it('has twelve distinct six-digit colours in every palette', () => {
    for (const palette of Object.values(PALETTES)) {
      const values = COLOR_TOKENS.map((t) => palette.colors[t]);
      expect(new Set(values).size).toBe(12);
      for (const v of [...values, palette.base]) expect(v).toMatch(/^#[0-9a-f]{6}$/);
    }
    expect(tokenColor('ink', { appearance: 'dark', background: 'paper' })).toBe('#f1efe9');
  });

  it('mixes a fill token against the palette base per channel', () => {
    const light = { appearance: 'light', background: 'paper' } as const;
    // sage #4d735c against white at 0.5: round(255 + (77 − 255)/2) = 166 = a6, …
    expect(mixedFill('sage', 0.5, light)).toBe('#a6b9ae');
    expect(mixedFill('sage', 0, light)).toBe('#ffffff');
    expect(mixedFill('sage', 1, light)).toBe('#4d735c');
    expect(mixedFill('sage', undefined, light)).toBe('#4d735c');
    expect(mixedFill('coral', 0.25, { appearance: 'dark', background: 'white' })).toBe('#513b3c');
  });
});

describe('paper names', () => {
  it.each([
    ['lined', 'paper'], ['cross', 'engineering'], ['isometric', 'grid'], ['notebook', 'notebook'],
    ['slate', 'slate'], ['Slate', null], ['toString', null], [42, null], [undefined, null],
  ])('%s reads as %s', (input, expected) => {
    expect(resolvePaperName(input)).toBe(expected);
  });
});
