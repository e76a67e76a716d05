import { describe, expect, it } from 'vitest';
import {
  FONT_SIZE_FIELD, LINE_HEIGHT_FIELD, WIDTH_FIELD, colorReadout, parseField, scrubValue, weightValue,
} from './fields';

describe('typed fields', () => {
  it.each([
    [WIDTH_FIELD, '0', 1], [WIDTH_FIELD, '120', 80], [WIDTH_FIELD, '', 1], [WIDTH_FIELD, 'x', 1], [WIDTH_FIELD, '7.6', 8],
    [FONT_SIZE_FIELD, '3', 6], [FONT_SIZE_FIELD, '500', 200], [FONT_SIZE_FIELD, 'big', 28], [FONT_SIZE_FIELD, '36', 36],
    [LINE_HEIGHT_FIELD, '0.5', 0.8], [LINE_HEIGHT_FIELD, '4', 3], [LINE_HEIGHT_FIELD, '', 1.25], [LINE_HEIGHT_FIELD, '1.333', 1.33],
  ])('%#: %j → %f', (rule, text, value) => {
    expect(parseField(rule, text)).toBe(value);
  });
});

describe('scrubbing', () => {
  it.each([
    [WIDTH_FIELD, 5, 10, false, 9], [WIDTH_FIELD, 5, 10, true, 25], [WIDTH_FIELD, 5, -100, false, 1],
    [FONT_SIZE_FIELD, 28, 20, false, 35], [FONT_SIZE_FIELD, 28, 100, true, 200],
    [LINE_HEIGHT_FIELD, 1.25, 7, false, 1.3], [LINE_HEIGHT_FIELD, 1.25, 3, true, 1.4], [LINE_HEIGHT_FIELD, 1.25, -100, true, 0.8],
  ])('%#: from %f by %i px (Shift %s) → %f', (rule, start, dx, shift, value) => {
    expect(scrubValue(rule, start, dx, shift)).toBe(value);
  });
});

describe('read-outs', () => {
  it.each([
    ['#4d735c', { kind: 'hex', text: '#4D735C' }],
    ['mixed', { kind: 'key', key: 'ui.mixed' }],
    ['', { kind: 'key', key: 'ui.transparent' }],
    ['transparent', { kind: 'key', key: 'ui.transparent' }],
    ['hsl(1, 2%, 3%)', { kind: 'key', key: 'ui.custom' }],
  ])('%j', (value, readout) => {
    expect(colorReadout(value)).toEqual(readout);
  });

  it('shows bold as 700 and normal as 400', () => {
    expect([weightValue('bold'), weightValue('normal'), weightValue('500'), weightValue(700)]).toEqual(['700', '400', '500', '700']);
  });
});
