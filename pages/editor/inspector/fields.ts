// The inspector's number fields and colour read-outs, as pure rules.

export interface FieldRule {
  min: number;
  max: number;
  /** What an empty or invalid entry becomes. */
  fallback: number;
  /** Rounding of typed values. */
  step: number;
  /** Scrub change per pixel, and with Shift. */
  scrub: number;
  scrubShift: number;
  /** Rounding of scrubbed values. */
  scrubStep: number;
}

export const WIDTH_FIELD: FieldRule = { min: 1, max: 80, fallback: 1, step: 1, scrub: 0.35, scrubShift: 2, scrubStep: 1 };
export const FONT_SIZE_FIELD: FieldRule = { min: 6, max: 200, fallback: 28, step: 1, scrub: 0.35, scrubShift: 2, scrubStep: 1 };
export const LINE_HEIGHT_FIELD: FieldRule = { min: 0.8, max: 3, fallback: 1.25, step: 0.01, scrub: 0.01, scrubShift: 0.05, scrubStep: 0.05 };

function roundTo(value: number, step: number): number {
  const rounded = Math.round(value / step) * step;
  // Keep binary noise out of values like 1.35.
  return Number(rounded.toFixed(6));
}

const clamp = (rule: FieldRule, value: number) => Math.min(rule.max, Math.max(rule.min, value));

/** A typed entry: clamped and rounded, or the fallback when it is not a number. */
export function parseField(rule: FieldRule, text: string): number {
  const trimmed = text.trim();
  const n = trimmed === '' ? Number.NaN : Number(trimmed);
  if (!Number.isFinite(n)) return rule.fallback;
  return clamp(rule, roundTo(n, rule.step));
}

/** The value after dragging `dx` pixels on the field's label from `start`. */
export function scrubValue(rule: FieldRule, start: number, dx: number, shift: boolean): number {
  const value = start + dx * (shift ? rule.scrubShift : rule.scrub);
  return clamp(rule, roundTo(value, rule.scrubStep));
}

export type ColorReadout =
  | { kind: 'hex'; text: string }
  | { kind: 'key'; key: 'ui.mixed' | 'ui.custom' | 'ui.transparent' };

/** How a colour value is shown: upper-case hex, or mixed, custom or transparent. */
export function colorReadout(value: string | null | undefined): ColorReadout {
  if (value === 'mixed') return { kind: 'key', key: 'ui.mixed' };
  if (value === null || value === undefined || value === '' || value === 'transparent') return { kind: 'key', key: 'ui.transparent' };
  if (/^#([0-9a-f]{6}|[0-9a-f]{8})$/i.test(value)) return { kind: 'hex', text: value.toUpperCase() };
  return { kind: 'key', key: 'ui.custom' };
}

/** Font weights as the weight buttons show them. */
export function weightValue(weight: unknown): string {
  if (weight === 'bold') return '700';
  if (weight === 'normal' || weight === undefined || weight === null || weight === '') return '400';
  return String(weight);
}
