/**
 * Sizes of node and connector labels from their titles: characters outside
 * Latin-1 count as one unit of width, the rest as 0.6.
 */
import type { NodeShape } from './routing';

export const MAX_NODE_FONT = 15;

export function textUnits(text: string): number {
  let units = 0;
  for (const ch of text) units += ch.codePointAt(0)! > 0xff ? 1 : 0.6;
  return units;
}

const INNER: Record<NodeShape, number> = { diamond: 0.46, rectangle: 0.82, circle: 0.64, ellipse: 0.64 };

export interface LabelFit { width: number; fontSize: number }

/**
 * The label's width and font size inside a body of `width` × `height`
 * (unscaled) at `scale`. `measure` gives the label's height for a font size
 * at the fitted width (wrapped between any two characters).
 */
export function fitNodeLabel(title: string, shape: NodeShape, width: number, height: number, scale: number,
  measure: (fontSize: number, width: number) => number): LabelFit {
  const k = INNER[shape];
  const s = Math.max(1, width * scale * k);
  const o = Math.max(1, height * scale * k);
  const count = [...title].length;
  let fontSize = count <= 14
    ? Math.min(MAX_NODE_FONT, o / 1.5, s / Math.max(1, textUnits(title) + 0.5))
    : Math.min(MAX_NODE_FONT, o / 1.5);
  const tall = measure(fontSize, s);
  if (tall > o) fontSize = Math.max(1, fontSize * 0.95 * o / tall);
  return { width: s, fontSize };
}

/** Width of a connector label: from the widest line's units, between 48 and 240. */
export function connectorLabelWidth(title: string): number {
  const widest = Math.max(0, ...title.split('\n').map(textUnits));
  return Math.min(240, Math.max(48, 16 * widest + 12));
}
