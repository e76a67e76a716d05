import { describe, expect, it } from 'vitest';
import { MIXED, commonValue, normalizeColor } from './colors';

describe('normalizeColor', () => {
  it.each([
    ['#4D735C', '#4d735c'],
    ['rgb(255, 0, 0)', '#ff0000'],
    ['red', '#ff0000'],
    ['rgba(0, 0, 0, 0.5)', '#00000080'],
    ['rgba(10, 20, 30, 0)', ''],
    ['none', ''],
    ['', ''],
    ['transparent', ''],
    ['not a colour', null],
  ])('%j → %j', (input, expected) => {
    expect(normalizeColor(input)).toBe(expected);
  });

  it('reports agreement or mixed', () => {
    expect(commonValue([])).toBeNull();
    expect(commonValue(['#111111', '#111111'])).toBe('#111111');
    expect(commonValue(['#111111', ''])).toBe(MIXED);
  });
});
