import { FabricObject, FabricText, Textbox, cache } from 'fabric';
import { styleRanges } from './style-ranges';

/**
 * The object library lays text out one grapheme at a time: a style record, a
 * kerning lookup and a box object for every character, and a copy of the whole
 * grapheme list for every line it splits. A drawing of 13 million characters
 * took minutes and gigabytes that way, and 100,000 lines grew quadratically.
 *
 * For text without per-character styles (all the editor writes) every
 * character shares one style, so widths come straight from the library's own
 * kerning cache with the library's own arithmetic: the results are the same
 * numbers, bit for bit (text-layout.browser.test.ts compares them). The
 * per-character boxes, which only editing, selection and justification read,
 * are built on first read. Drawing skips the lines outside the target surface.
 */

type GraphemeBox = { left: number; width: number; kernedWidth: number; height: number; deltaY: number };
type Style = Record<string, unknown> & { fontSize: number; fontFamily: string; fontStyle: string; fontWeight: string | number };
type Split = { _unwrappedLines: string[][]; lines: string[]; graphemeText: string[]; graphemeLines: string[][] };

/** The library's text internals this module reads and replaces. */
interface TextInternals {
  text: string;
  styles: Record<string, Record<string, Record<string, unknown>>>;
  path?: unknown;
  charSpacing: number;
  fontSize: number;
  fontFamily: string;
  fontStyle: string;
  fontWeight: string | number;
  splitByGrapheme?: boolean;
  dynamicMinWidth: number;
  lineHeight: number;
  _fontSizeMult: number;
  CACHE_FONT_SIZE: number;
  _reNewline: RegExp;
  _textLines: string[][];
  __lineHeights: number[];
  __charBounds: GraphemeBox[][];
  graphemeSplit(value: string): string[];
  _splitTextIntoLines(value: string): Split;
  _splitText(): Split;
  textLines: string[];
  _unwrappedTextLines: string[][];
  _text: string[];
  width: number;
  getCompleteStyleDeclaration(line: number, char: number): Style;
  _measureChar(char: string, style: Style, previous: string | undefined, previousStyle: Style): { width: number; kernedWidth: number };
  _getWidthOfCharSpacing(): number;
  _measureLine(line: number): { width: number; numOfSpaces: number };
  _measureWord(word: string[], line: number, offset?: number): number;
  _wordJoiners: RegExp;
  isWrapping: boolean;
  wordSplit(value: string): string[];
  _wrapText(lines: string[], desiredWidth: number): string[][];
  _clearCache(): void;
  getHeightOfLineImpl(line: number): number;
  getHeightOfLine(line: number): number;
  _getLeftOffset(): number;
  _getTopOffset(): number;
  _getLineLeftOffset(line: number): number;
  _renderTextLine(method: string, ctx: CanvasRenderingContext2D, line: string[], left: number, top: number, index: number): void;
  _renderTextCommon(ctx: CanvasRenderingContext2D, method: string): void;
  toObject(properties?: string[]): Record<string, unknown>;
}

/** Below U+0300 every code unit is a grapheme of its own, except CR LF. */
const NOT_SIMPLE = /[^\u0000-\u02ff]|\r\n/;

/** Lines beyond this many are culled when drawing; fewer cost less to draw than to cull. */
const CULL_FROM_LINES = 64;

function hasCharacterStyles(text: TextInternals): boolean {
  const styles = text.styles;
  if (!styles) return false;
  for (const line in styles) for (const char in styles[line]) for (const _key in styles[line][char]) return true;
  return false;
}

/** One style for every character: no per-character styles and no path to follow. */
const uniform = (text: TextInternals): boolean => !text.path && !hasCharacterStyles(text);

/** What measuring a text of one style needs, kept while its font and the library's width cache stay the same. */
interface Metrics {
  fontFamily: string; fontStyle: string; fontWeight: string | number; fontSize: number; charSpacing: number;
  family: string; key: string; families: Map<string, unknown>; widths: Map<string, number>;
  style: Style; multiplier: number; spacing: number;
  /** Kerned widths at the text's size, by previous grapheme and grapheme: the same arithmetic once per pair. */
  pairs: Map<string, Map<string, number>>;
}
const METRICS = Symbol('textMetrics');
/** Shared by every text of one font and size; lives as long as the library's width cache for the font. */
const pairMemos = new WeakMap<Map<string, number>, Map<number, Map<string, Map<string, number>>>>();

function pairsFor(widths: Map<string, number>, multiplier: number): Map<string, Map<string, number>> {
  let bySize = pairMemos.get(widths);
  if (!bySize) pairMemos.set(widths, (bySize = new Map()));
  let pairs = bySize.get(multiplier);
  if (!pairs) bySize.set(multiplier, (pairs = new Map()));
  return pairs;
}
type WidthCache = { charWidthsCache: Map<string, Map<string, Map<string, number>>> };

function metrics(text: TextInternals): Metrics {
  const known = (text as TextInternals & { [METRICS]?: Metrics })[METRICS];
  const families = (cache as unknown as WidthCache).charWidthsCache;
  if (known && known.fontSize === text.fontSize && known.fontFamily === text.fontFamily && known.fontStyle === text.fontStyle
    && known.fontWeight === text.fontWeight && known.charSpacing === text.charSpacing
    && known.families === families && families.get(known.family)?.get(known.key) === known.widths) {
    return known;
  }
  const style = text.getCompleteStyleDeclaration(0, 0);
  const fresh: Metrics = {
    fontFamily: text.fontFamily, fontStyle: text.fontStyle, fontWeight: text.fontWeight, fontSize: text.fontSize, charSpacing: text.charSpacing,
    family: style.fontFamily.toLowerCase(), key: `${style.fontStyle.toLowerCase()}_${`${style.fontWeight}`.toLowerCase()}`, families, widths: cache.getFontCache(style),
    style, multiplier: style.fontSize / text.CACHE_FONT_SIZE, spacing: text.charSpacing !== 0 ? text._getWidthOfCharSpacing() : 0,
    pairs: pairsFor(cache.getFontCache(style), style.fontSize / text.CACHE_FONT_SIZE),
  };
  (text as TextInternals & { [METRICS]?: Metrics })[METRICS] = fresh;
  return fresh;
}

/**
 * Sum of the kerned widths of `graphemes` as the library's per-grapheme
 * measuring adds them up, for a text of one style. A string stands for its
 * code units when each is a grapheme of its own.
 */
function kernedWidthSum(text: TextInternals, graphemes: ArrayLike<string>): number {
  if (graphemes.length === 0) return 0;
  const { style, widths, multiplier, spacing, pairs } = metrics(text);
  let width = 0;
  let previous: string | undefined;
  for (let i = 0; i < graphemes.length; i++) {
    const grapheme = graphemes[i];
    let kerned: number;
    if (previous === undefined) {
      const single = widths.get(grapheme);
      kerned = single === undefined ? text._measureChar(grapheme, style, undefined, style).kernedWidth : single * multiplier;
    } else {
      let after = pairs.get(previous);
      if (!after) pairs.set(previous, (after = new Map()));
      const known = after.get(grapheme);
      if (known !== undefined) {
        kerned = known;
      } else {
        const single = widths.get(grapheme);
        const couple = widths.get(previous + grapheme);
        const before = widths.get(previous);
        kerned = single === undefined || couple === undefined || before === undefined
          ? text._measureChar(grapheme, style, previous, style).kernedWidth
          : (couple - before) * multiplier;
        after.set(grapheme, kerned);
      }
    }
    if (spacing !== 0) kerned += spacing;
    width += kerned;
    previous = grapheme;
  }
  return width;
}

/** A field worked out on first read; assigning it settles it like any field. */
function lazyField<T>(target: object, name: string, compute: () => T): void {
  const settle = (value: T) => Object.defineProperty(target, name, { value, writable: true, configurable: true, enumerable: true });
  Object.defineProperty(target, name, {
    configurable: true,
    enumerable: true,
    get() {
      const value = compute();
      settle(value);
      return value;
    },
    set: settle,
  });
}

/** Per-character boxes of every line, built by the library's own measuring on first read. */
function deferCharacterBoxes(text: TextInternals, measureLine: (line: number) => unknown): void {
  lazyField(text, '__charBounds', () => {
    const bounds: GraphemeBox[][] = [];
    text.__charBounds = bounds;
    for (let line = 0; line < text._textLines.length; line++) measureLine.call(text, line);
    return bounds;
  });
}

/** The vertical span of the drawing surface in the context's current space, or null when unknown. */
function visibleRows(ctx: CanvasRenderingContext2D): [number, number] | null {
  if (typeof ctx.getTransform !== 'function' || !ctx.canvas) return null;
  const inverse = ctx.getTransform().inverse();
  if (![inverse.a, inverse.b, inverse.c, inverse.d, inverse.e, inverse.f].every(Number.isFinite)) return null;
  const { width, height } = ctx.canvas;
  let top = Infinity;
  let bottom = -Infinity;
  for (const [x, y] of [[0, 0], [width, 0], [0, height], [width, height]]) {
    const row = inverse.b * x + inverse.d * y + inverse.f;
    top = Math.min(top, row);
    bottom = Math.max(bottom, row);
  }
  return [top, bottom];
}

let installed = false;

/** Installs the faster layout on the library's text classes. Idempotent. */
export function installTextLayout(): void {
  if (installed) return;
  installed = true;
  const text = FabricText.prototype as unknown as TextInternals;
  const box = Textbox.prototype as unknown as TextInternals;

  const graphemeSplit = text.graphemeSplit;
  text.graphemeSplit = function split(this: TextInternals, value: string) {
    return NOT_SIMPLE.test(value) ? graphemeSplit.call(this, value) : value.split('');
  };

  // The library concatenates the grapheme list once per line.
  text._splitTextIntoLines = function splitIntoLines(this: TextInternals, value: string): Split {
    const lines = value.split(this._reNewline);
    const graphemeLines = new Array<string[]>(lines.length);
    const graphemeText: string[] = [];
    for (let i = 0; i < lines.length; i++) {
      const graphemes = (graphemeLines[i] = this.graphemeSplit(lines[i]));
      for (let j = 0; j < graphemes.length; j++) graphemeText.push(graphemes[j]);
      if (i < lines.length - 1) graphemeText.push('\n');
    }
    return { _unwrappedLines: graphemeLines, lines, graphemeText, graphemeLines };
  };

  // For text whose code units are its graphemes, the grapheme lists only
  // editing reads (the whole text, and its lines before wrapping) are made
  // when read; the text itself stands in for the first while laying out.
  const splitText = text._splitText;
  text._splitText = function splitSimpleText(this: TextInternals) {
    const value = this.text;
    if (NOT_SIMPLE.test(value)) return splitText.call(this);
    const lines = value.split(this._reNewline);
    let graphemeLines: string[][];
    let textLines: string[];
    let unwrapped: () => string[][];
    if ((this as unknown) instanceof Textbox) {
      graphemeLines = this._wrapText(lines, this.width);
      textLines = graphemeLines.map((line) => line.join(''));
      unwrapped = () => lines.map((line) => line.split(''));
    } else {
      graphemeLines = lines.map((line) => line.split(''));
      textLines = lines;
      unwrapped = () => graphemeLines;
    }
    this.textLines = textLines;
    this._textLines = graphemeLines;
    lazyField(this, '_unwrappedTextLines', unwrapped);
    lazyField(this, '_text', () => value.split(''));
    const split = { lines: textLines, graphemeLines, graphemeText: value as unknown as string[] } as Split;
    lazyField(split, '_unwrappedLines', unwrapped);
    return split;
  };

  const measureLine = text._measureLine;
  text._measureLine = function fastMeasureLine(this: TextInternals, line: number) {
    if (!uniform(this)) return measureLine.call(this, line);
    return { width: kernedWidthSum(this, this._textLines[line]), numOfSpaces: 0 };
  };

  const clearCache = text._clearCache;
  text._clearCache = function clearLayout(this: TextInternals) {
    clearCache.call(this);
    if (uniform(this)) deferCharacterBoxes(this, measureLine);
  };

  const lineHeight = text.getHeightOfLineImpl;
  text.getHeightOfLineImpl = function fastLineHeight(this: TextInternals, line: number) {
    const heights = this.__lineHeights;
    if (heights[line]) return heights[line];
    if (!uniform(this)) return lineHeight.call(this, line);
    return (heights[line] = this.fontSize * this._fontSizeMult);
  };

  const measureWord = box._measureWord;
  box._measureWord = function fastMeasureWord(this: TextInternals, word: string[], line: number, offset = 0) {
    return uniform(this) ? kernedWidthSum(this, word) : measureWord.call(this, word, line, offset);
  };

  // The library's wrapping (measure every word of every line, then fill lines
  // up to the width or the widest word) without a grapheme list and a record
  // per word: a word whose code units are its graphemes is measured from the
  // string, and a space is measured once.
  const wrapText = box._wrapText;
  box._wrapText = function fastWrapText(this: TextInternals, lines: string[], desiredWidth: number) {
    if (this.splitByGrapheme || !uniform(this)) return wrapText.call(this, lines, desiredWidth);
    this.isWrapping = true;
    const lineWords = lines.map((line) => {
      const words = this.wordSplit(line);
      return NOT_SIMPLE.test(line) ? words.map((word) => (NOT_SIMPLE.test(word) ? this.graphemeSplit(word) : word)) : words;
    });
    const wordWidths = lineWords.map((words) => words.map((word) => kernedWidthSum(this, word)));
    const largestWordWidth = wordWidths.reduce((most, widths) => widths.reduce((m, w) => Math.max(m, w), most), 0);
    const additionalSpace = this._getWidthOfCharSpacing();
    const spaceWidth = kernedWidthSum(this, ' ');
    const wrapped: string[][] = [];
    for (let l = 0; l < lineWords.length; l++) {
      const maxWidth = Math.max(desiredWidth, largestWordWidth, this.dynamicMinWidth);
      const words = lineWords[l];
      const widths = wordWidths[l];
      let lineWidth = 0;
      let current: string[] = [];
      let infixWidth = 0;
      let lineJustStarted = true;
      for (let i = 0; i < words.length; i++) {
        const word = words[i];
        const wordWidth = widths[i];
        lineWidth += infixWidth + wordWidth - additionalSpace;
        if (lineWidth > maxWidth && !lineJustStarted) {
          wrapped.push(current);
          current = [];
          lineWidth = wordWidth;
          lineJustStarted = true;
        } else {
          lineWidth += additionalSpace;
        }
        if (!lineJustStarted) current.push(' ');
        for (let j = 0; j < word.length; j++) current.push(word[j]);
        infixWidth = spaceWidth;
        lineJustStarted = false;
      }
      wrapped.push(current);
      if (largestWordWidth > this.dynamicMinWidth) this.dynamicMinWidth = largestWordWidth - additionalSpace;
    }
    this.isWrapping = false;
    return wrapped;
  };

  // The library lists character styles by splitting every line of the text
  // into graphemes, even when there are none to list: seconds for a long text,
  // on every save and every undo step. Its writer is FabricText's own record
  // with the styles listed; IText and Textbox add their fields on top.
  const baseToObject = (Object.getPrototypeOf(FabricText.prototype) as TextInternals).toObject;
  const objectCacheProperties = new Set<string>(FabricObject.cacheProperties);
  const textProperties = FabricText.cacheProperties.filter((name) => !objectCacheProperties.has(name));
  text.toObject = function textToObject(this: TextInternals, properties: string[] = []) {
    const record = baseToObject.call(this, [...textProperties, ...properties]);
    if (uniform(this)) return { ...record, styles: [] };
    // Written as the library's writer would, without the fault that makes a save throw.
    const path = this.path as { toObject(): unknown } | undefined;
    return { ...record, styles: styleRanges(this.styles, this.text), ...(path ? { path: path.toObject() } : {}) };
  };

  // The library turns the written style list into its per-line form by
  // splitting every line into graphemes, even for the empty list every
  // record the editor writes carries.
  type Reviver = (this: typeof FabricText, record: Record<string, unknown>) => Promise<FabricText>;
  const fromObject = FabricText.fromObject as unknown as Reviver;
  (FabricText as unknown as { fromObject: Reviver }).fromObject = function reviveText(this: typeof FabricText, record) {
    const { styles } = record;
    // A list or a map is a style list; anything else (a string, a number) carries no
    // styles, and kept as it is it would make every later save throw.
    const none = Array.isArray(styles) ? styles.length === 0 : typeof styles !== 'object' || styles === null;
    return fromObject.call(this, none ? { ...record, styles: {} } : record);
  };

  const renderCommon = text._renderTextCommon;
  text._renderTextCommon = function culledRender(this: TextInternals, ctx: CanvasRenderingContext2D, method: string) {
    const rows = this._textLines.length >= CULL_FROM_LINES && !this.path ? visibleRows(ctx) : null;
    if (!rows) return renderCommon.call(this, ctx, method);
    // Glyphs may reach past their line box; a line of slack either side keeps them.
    const slack = this.fontSize * Math.max(1, this.lineHeight) * 2;
    ctx.save();
    let lineHeights = 0;
    const left = this._getLeftOffset();
    const top = this._getTopOffset();
    for (let i = 0, count = this._textLines.length; i < count; i++) {
      const height = this.getHeightOfLine(i);
      const lineTop = top + lineHeights;
      if (lineTop + height >= rows[0] - slack && lineTop <= rows[1] + slack) {
        this._renderTextLine(method, ctx, this._textLines[i], left + this._getLineLeftOffset(i), lineTop + this.getHeightOfLineImpl(i), i);
      }
      lineHeights += height;
    }
    ctx.restore();
  };
}
