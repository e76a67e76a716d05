import { describe, expect, it } from 'vitest';
import { IText, util } from 'fabric';
import { styleRanges } from './style-ranges';
import { installTextLayout } from './text-layout';

const red = { fill: '#ff0000' };
const big = { fontSize: 40 };

describe('styleRanges', () => {
  it.each([
    { name: 'no styles', text: 'abc', styles: {}, ranges: [] },
    { name: 'a style the library compares no key of (its writer throws)', text: 'ab', styles: { 0: { 0: { x: 1 } } },
      ranges: [{ start: 0, end: 1, style: { x: 1 } }] },
    { name: 'equal neighbours make one run', text: 'abcd', styles: { 0: { 1: red, 2: { ...red } } },
      ranges: [{ start: 1, end: 3, style: red }] },
    { name: 'a gap starts a new run of the same style', text: 'abcd', styles: { 0: { 0: red, 2: red } },
      ranges: [{ start: 0, end: 1, style: red }, { start: 2, end: 3, style: red }] },
    { name: 'styles differing in a key the library ignores stay apart', text: 'ab', styles: { 0: { 0: { ...red, x: 1 }, 1: { ...red, x: 2 } } },
      ranges: [{ start: 0, end: 1, style: { ...red, x: 1 } }, { start: 1, end: 2, style: { ...red, x: 2 } }] },
    { name: 'a run goes on over a line break; breaks are not counted', text: 'ab\ncd', styles: { 0: { 1: big }, 1: { 0: big, 1: red } },
      ranges: [{ start: 1, end: 3, style: big }, { start: 3, end: 4, style: red }] },
    { name: 'an unstyled line ends the run', text: 'a\nb\nc', styles: { 0: { 0: red }, 2: { 0: red } },
      ranges: [{ start: 0, end: 1, style: red }, { start: 2, end: 3, style: red }] },
    { name: 'graphemes count once', text: '👍🏽x', styles: { 0: { 1: red } }, ranges: [{ start: 1, end: 2, style: red }] },
    { name: 'entries that are not styles are skipped', text: 'abc', styles: { 0: { 0: 'abc', 1: [1], 2: red }, 1: 'x' },
      ranges: [{ start: 2, end: 3, style: red }] },
    { name: 'styles that are not a map', text: 'abc', styles: 'abc', ranges: [] },
  ])('$name', ({ text, styles, ranges }) => {
    expect(styleRanges(styles, text)).toEqual(ranges);
  });

  it('reads back as the styles it was written from', () => {
    const text = 'one two\nthree 👍🏽\nfour';
    const styles = { 0: { 0: red, 1: red, 4: big }, 1: { 0: big, 6: { underline: true } }, 2: { 3: red } };
    expect(util.stylesFromArray(styleRanges(styles, text), text)).toEqual(styles);
  });

  it('a styled text whose first style the library cannot list still saves, and reopens alike', async () => {
    installTextLayout();
    // A key the library's writer does not compare, as a later version might write.
    const text = new IText('hello', { styles: { 0: { 0: { fontVariant: 'small-caps' } as never, 1: red } } });
    const record = text.toObject();
    expect(record.styles).toEqual([{ start: 0, end: 1, style: { fontVariant: 'small-caps' } }, { start: 1, end: 2, style: red }]);
    const back = await IText.fromObject(record);
    expect(back.styles).toEqual(text.styles);
  });
});
