// The pages' translation state: the current language and the lookup `t`.
// Pages call setLanguage() on every settings change and then translatePage().

import type { TranslationValues } from './fill';
import type { TranslationKey } from './keys';
import { type LanguageCode, languageInfo, resolveLanguage, systemLanguages } from './languages';
import { detectPlatform, type Platform } from './platform';
import { TABLES } from './tables';
import { translateKey, type Tables } from './translator';

let currentLanguage: LanguageCode = resolveLanguage(null, systemLanguages());
let currentPlatform: Platform = detectPlatform();
let tables: Tables = TABLES;
const listeners = new Set<(language: LanguageCode) => void>();

export function language(): LanguageCode {
  return currentLanguage;
}

export function platform(): Platform {
  return currentPlatform;
}

/** The locale tag for numbers, dates and name sorting in the current language. */
export function locale(): string {
  return languageInfo(currentLanguage).tag;
}

export function t(key: TranslationKey | (string & {}), values?: TranslationValues): string {
  return translateKey(tables, currentLanguage, currentPlatform, key, values);
}

/**
 * Resolves a stored choice ("auto", a code, or nothing) against the system
 * languages, makes it current and sets the document's language and direction.
 */
export function setLanguage(choice: string | null | undefined, doc: Document | undefined = globalThis.document): LanguageCode {
  currentLanguage = resolveLanguage(choice, systemLanguages());
  if (doc) {
    const info = languageInfo(currentLanguage);
    const root = doc.documentElement;
    root.lang = info.tag;
    root.dir = info.dir;
    root.dataset.platform = currentPlatform;
  }
  for (const listener of [...listeners]) listener(currentLanguage);
  return currentLanguage;
}

export function onLanguageChange(listener: (language: LanguageCode) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Test seam: pretend to run on another platform or with other tables. */
export function configureForTest(options: { platform?: Platform; tables?: Tables }): void {
  if (options.platform) currentPlatform = options.platform;
  if (options.tables) tables = options.tables;
}
