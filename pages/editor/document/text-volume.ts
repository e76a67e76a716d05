/**
 * Text is the one part of a drawing whose cost grows with its content rather
 * than its record count: the object library lays out and keeps a box for
 * every character (several microseconds and a hundred bytes each in the
 * system web view), and draws every line of a text on each frame. These
 * limits keep the worst document they let through to a few seconds of layout
 * and frames the editor can still draw (bench/text); anything beyond is
 * refused before any record is revived.
 */
export const MAX_TEXT_CHARACTERS = 20_000;
export const MAX_TEXT_LINES = 2_000;
export const MAX_DOCUMENT_TEXT_CHARACTERS = 250_000;

/** Nesting the safety walk allows anyway; deeper records fail there. */
const MAX_NESTING = 40;

type Rec = Record<string, unknown>;
const isRecord = (v: unknown): v is Rec => !!v && typeof v === 'object' && !Array.isArray(v);

function lineCountAbove(text: string, limit: number): boolean {
  let lines = 1;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) {
    lines += 1;
    if (lines > limit) return true;
  }
  return false;
}

/** Whether the text the records carry (children and clip shapes included) is more than the editor can show. */
export function textVolumeExceeded(records: readonly unknown[]): boolean {
  let total = 0;
  const seen = new Set<object>();
  const tooMuch = (record: unknown, depth: number): boolean => {
    if (!isRecord(record) || depth > MAX_NESTING || seen.has(record)) return false;
    seen.add(record);
    const text = record.text;
    if (typeof text === 'string') {
      total += text.length;
      if (text.length > MAX_TEXT_CHARACTERS || total > MAX_DOCUMENT_TEXT_CHARACTERS) return true;
      if (lineCountAbove(text, MAX_TEXT_LINES)) return true;
    }
    const children = Array.isArray(record.objects) ? record.objects : [];
    return children.some((child) => tooMuch(child, depth + 1)) || tooMuch(record.clipPath, depth + 1);
  };
  return records.some((record) => tooMuch(record, 0));
}
