import { Color } from 'fabric';

export const MIXED = 'mixed';

/**
 * A CSS colour as the records store it: lowercase hex (eight digits when
 * translucent), the empty string for none or full transparency; null when
 * the value is not a colour.
 */
export function normalizeColor(value: string | null | undefined): string | null {
  if (value === null || value === undefined) return '';
  const text = value.trim();
  if (text === '' || text.toLowerCase() === 'none' || text.toLowerCase() === 'transparent') return '';
  const color = new Color(text);
  if (color.isUnrecognised) return null;
  const alpha = color.getAlpha();
  if (alpha === 0) return '';
  return `#${(alpha < 1 ? color.toHexa() : color.toHex()).toLowerCase()}`;
}

/** One value if all agree, else "mixed"; null for an empty list. */
export function commonValue(values: readonly string[]): string | null {
  if (values.length === 0) return null;
  return values.every((v) => v === values[0]) ? values[0] : MIXED;
}
