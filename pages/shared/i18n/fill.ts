export type TranslationValue = string | number | null | undefined;
export type TranslationValues = Readonly<Record<string, TranslationValue>>;

const FIRST_STRONG_ISOLATE = '\u2068';
const POP_DIRECTIONAL_ISOLATE = '\u2069';
const PLACEHOLDER = /\{(\w+)\}/g;

export interface FillOptions {
  /** Locale for numbers ("de" writes 1200 as 1.200). */
  readonly locale: string;
  /** Wrap each value in directional isolates (right-to-left languages). */
  readonly isolate: boolean;
}

const numberFormats = new Map<string, Intl.NumberFormat>();

function formatNumber(value: number, locale: string): string {
  let format = numberFormats.get(locale);
  if (!format) {
    format = new Intl.NumberFormat(locale);
    numberFormats.set(locale, format);
  }
  return format.format(value);
}

/**
 * Replaces every {name} with its value. Isolates keep a left-to-right file
 * name from reordering the Arabic sentence around it.
 */
export function fillPlaceholders(text: string, values: TranslationValues, options: FillOptions): string {
  return text.replace(PLACEHOLDER, (_match, name: string) => {
    const value = Object.prototype.hasOwnProperty.call(values, name) ? values[name] : undefined;
    const shown = value === null || value === undefined ? ''
      : typeof value === 'number' ? formatNumber(value, options.locale)
      : String(value);
    return options.isolate ? FIRST_STRONG_ISOLATE + shown + POP_DIRECTIONAL_ISOLATE : shown;
  });
}
