import { describe, expect, it } from 'vitest';
import { FabricText, IText, StaticCanvas, Textbox, type TextStyle } from 'fabric';
import { registerDocumentFormat } from './properties';

registerDocumentFormat();

type Laid = FabricText & {
  _textLines: string[][]; __charBounds: unknown[][]; textLines: string[]; dynamicMinWidth?: number; _text: string[]; _unwrappedTextLines: string[][];
};

const words = (length: number) => 'lorem ipsum dolor sit amet '.repeat(Math.ceil(length / 27)).slice(0, length);

/**
 * A style on the first character that changes no measurement sends the
 * library down its own per-character path: the reference layout.
 */
const referenceStyle: TextStyle = { 0: { 0: { fill: '#123456' } } };

function layout(object: Laid) {
  return {
    width: object.width, height: object.height, lines: object.textLines, dynamicMinWidth: object.dynamicMinWidth,
    lineWidths: object.textLines.map((_line, i) => object.getLineWidth(i)),
    lineHeights: object.textLines.map((_line, i) => object.getHeightOfLine(i)),
    boxes: object.__charBounds,
    graphemes: object._text, unwrapped: object._unwrappedTextLines, styleMap: (object as { _styleMap?: unknown })._styleMap,
  };
}

describe('text layout', () => {
  const cases: [string, (styles?: TextStyle) => unknown][] = [
    ['a line of words', (styles) => new IText('The quick brown fox jumps over the lazy dog', { fontSize: 40, styles })],
    ['lines with CR LF and tabs', (styles) => new IText('first\r\nsecond\tline\n\nlast', { fontSize: 16, styles })],
    ['letter spacing and bold italic', (styles) => new IText('Spaced out\ntext', { charSpacing: 120, fontWeight: 'bold', fontStyle: 'italic', styles })],
    ['accents, combining marks, emoji and CJK', (styles) => new IText('café e\u0301 👩‍👩‍👧 漢字 한국어', { fontSize: 24, styles })],
    ['a wrapped box', (styles) => new Textbox(words(600), { width: 180, fontSize: 16, lineHeight: 1.4, styles })],
    ['a wrapped box of accented and CJK words', (styles) => new Textbox('Größe café e\u0301lan 漢字かな交じり文 ok '.repeat(20), { width: 140, styles })],
    ['a wrapped box with negative letter spacing', (styles) => new Textbox(words(400), { width: 120, charSpacing: -80, styles })],
    ['a box narrower than its longest word', (styles) => new Textbox('a supercalifragilistic word', { width: 40, fontSize: 20, styles })],
    ['a box split by grapheme', (styles) => new Textbox(words(200), { width: 90, splitByGrapheme: true, styles })],
    ['a justified box with letter spacing', (styles) => new Textbox(words(300), { width: 150, textAlign: 'justify', charSpacing: 50, styles })],
  ];

  it.each(cases)('%s: lays out and writes exactly as the per-character path does', (_name, make) => {
    const fast = make() as Laid;
    const reference = make(referenceStyle) as Laid;
    expect(layout(fast)).toEqual(layout(reference));
    expect(JSON.stringify(fast.toObject())).toBe(JSON.stringify({ ...reference.toObject(), styles: [] }));
  });

  it('keeps the layout after an edit of the text', () => {
    const fast = new Textbox(words(300), { width: 150 }) as Laid;
    const reference = new Textbox(words(300), { width: 150, styles: referenceStyle }) as Laid;
    for (const object of [fast, reference]) {
      object.set({ text: `${words(100)}\n${words(250)}`, fontSize: 22 });
      object.initDimensions();
    }
    expect(layout(fast)).toEqual(layout(reference));
  });

  it('revives written character styles as the library does, an empty list as none', async () => {
    const revive = (styles: unknown[]) => Textbox.fromObject({ type: 'Textbox', text: 'ab\ncd', width: 100, styles } as never);
    expect((await revive([])).styles).toEqual({});
    expect((await revive([{ start: 3, end: 4, style: { fill: '#ff0000' } }])).styles).toEqual({ 1: { 1: { fill: '#ff0000' } } });
  });

  it('splits text into the same graphemes as the platform segmenter', () => {
    const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
    const text = new IText('');
    for (const value of ['plain ascii', 'a\r\nb\rc\nd', 'ÿ\u00ad\u02ffx', 'e\u0301 n\u0303', '🇫🇷👍🏽', 'ก้ำ', '\t\u0000\u007f']) {
      expect(text.graphemeSplit(value)).toEqual(Array.from(segmenter.segment(value), (s) => s.segment));
    }
  });

  it.each([
    ['a text of 100,000 lines', () => new IText('line\n'.repeat(100_000), { fontSize: 16 }), 100_001],
    ['a box of 1 MB', () => new Textbox(words(1_000_000), { width: 300, fontSize: 16 }), null],
  ])('lays out %s and keeps its text whole', (_name, make, lineCount) => {
    const object = make() as Laid;
    expect(object.height).toBeGreaterThan(100_000);
    // Wrapping breaks at the single spaces; hard lines break at the newlines.
    expect(object.textLines.join(lineCount ? '\n' : ' ')).toBe(object.text);
    if (lineCount) expect(object._textLines).toHaveLength(lineCount);
    else expect(object.textLines.length).toBeGreaterThan(10_000);
  });

  it('draws the visible part of a long text as it draws the whole', () => {
    const make = () => new IText(Array.from({ length: 300 }, (_, i) => `line ${i} of the text`).join('\n'), {
      left: 0, top: 0, originX: 'left', originY: 'top', fontSize: 16, fill: '#000', objectCaching: false,
    });
    const whole = make();
    const tall = new StaticCanvas(undefined, { width: 240, height: Math.ceil(whole.height) + 4, enableRetinaScaling: false, renderOnAddRemove: false });
    tall.add(whole);
    tall.renderAll();
    const offset = 2_000;
    const part = new StaticCanvas(undefined, { width: 240, height: 200, enableRetinaScaling: false, renderOnAddRemove: false });
    part.add(make());
    part.setViewportTransform([1, 0, 0, 1, 0, -offset]);
    part.renderAll();
    const expected = tall.getContext().getImageData(0, offset, 240, 200).data;
    const drawn = part.getContext().getImageData(0, 0, 240, 200).data;
    expect(drawn.some((v) => v !== 0)).toBe(true);
    expect(drawn.findIndex((v, i) => v !== expected[i])).toBe(-1);
  });
});
