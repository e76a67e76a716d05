import { isRecord } from './json-record';

/**
 * Text is the one part of a drawing whose cost grows with its content rather
 * than its record count, and one text is laid out in one piece: these limits
 * bound the longest the page can stall on a single text (text-layout.ts,
 * bench/text). A drawing's texts together are bounded by the time the reader
 * allows for an open, not by a count, so a file of many texts within the file
 * size limit opens. A text beyond them fails the whole read; none is cut.
 */
export const MAX_TEXT_CHARACTERS = 1_048_576;
export const MAX_TEXT_LINES = 200_000;

/** Nesting the safety walk allows anyway; deeper records fail there. */
const MAX_NESTING = 40;

function lineCountAbove(text: string, limit: number): boolean {
  let lines = 1;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) {
    lines += 1;
    if (lines > limit) return true;
  }
  return false;
}

/** Whether a text the records carry (children and clip shapes included) is more than the editor lays out in one piece. */
export function textVolumeExceeded(records: readonly unknown[]): boolean {
  const seen = new Set<object>();
  const tooMuch = (record: unknown, depth: number): boolean => {
    if (!isRecord(record) || depth > MAX_NESTING || seen.has(record)) return false;
    seen.add(record);
    const text = record.text;
    if (typeof text === 'string') {
      if (text.length > MAX_TEXT_CHARACTERS) return true;
      if (lineCountAbove(text, MAX_TEXT_LINES)) return true;
    }
    const children = Array.isArray(record.objects) ? record.objects : [];
    return children.some((child) => tooMuch(child, depth + 1)) || tooMuch(record.clipPath, depth + 1);
  };
  return records.some((record) => tooMuch(record, 0));
}
