import { util } from 'fabric';
import { isRecord, type Rec } from './json-record';

/** A run of characters sharing one style, as a text's record lists them. */
export interface StyleRange { start: number; end: number; style: Rec }

function sameStyle(a: Rec, b: Rec): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
}

/**
 * A text's per-character styles (line → character → style) as the list its
 * record carries, counting characters as the library does: graphemes, lines
 * joined without their breaks. The library's own writer throws when the first
 * styled character's style differs from none in the keys it compares, and
 * stretches the last run over unstyled characters; this one starts a run at
 * every change and merges only equal styles.
 */
export function styleRanges(styles: unknown, text: string): StyleRange[] {
  const ranges: StyleRange[] = [];
  if (!isRecord(styles)) return ranges;
  let index = -1;
  let previous: Rec | null = null;
  text.split('\n').forEach((line, lineIndex) => {
    const chars = util.string.graphemeSplit(line);
    const lineStyles = styles[lineIndex];
    if (!isRecord(lineStyles)) {
      index += chars.length;
      previous = null;
      return;
    }
    for (let c = 0; c < chars.length; c++) {
      index += 1;
      const style = lineStyles[c];
      if (!isRecord(style) || Object.keys(style).length === 0) {
        previous = null;
        continue;
      }
      if (previous !== null && sameStyle(previous, style)) ranges[ranges.length - 1].end += 1;
      else ranges.push({ start: index, end: index + 1, style: { ...style } });
      previous = style;
    }
  });
  return ranges;
}
