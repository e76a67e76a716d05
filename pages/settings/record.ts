import { DEFAULT_SETTINGS, type AppSettings } from '../shared/settings-types';

const MIN_STROKE = 1;
const MAX_STROKE = 80;
const FALLBACK_STROKE = 5;

/**
 * The stroke width a typed text stands for: clamped to 1…80, whole pixels
 * (the stored member is an unsigned integer), 5 when empty or not a number.
 */
export function strokeWidthFromInput(text: string): number {
  const trimmed = text.trim();
  const value = trimmed === '' ? Number.NaN : Number(trimmed);
  if (!Number.isFinite(value)) return FALLBACK_STROKE;
  return Math.min(MAX_STROKE, Math.max(MIN_STROKE, Math.round(value)));
}

/** The record the page starts from before the host's arrives. */
export function initialRecord(storage: Pick<Storage, 'getItem'> | undefined): AppSettings {
  const read = (key: string) => {
    try {
      return storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  };
  return {
    ...DEFAULT_SETTINGS,
    appearance: read('studio-appearance') === 'dark' ? 'dark' : 'light',
    language: read('studio-language') || 'auto',
  };
}
