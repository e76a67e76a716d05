// The pages' translation state: the current language and the lookup `t`.
// Pages call setLanguage() on every settings change and then translatePage().
// A language's texts load on first use; until they are in, `t` answers in
// English, and pages translate again when onTranslationsLoaded() tells them.

import type { TranslationValues } from './fill';
import type { TranslationKey } from './keys';
import { type LanguageCode, languageInfo, resolveLanguage, systemLanguages } from './languages';
import { detectPlatform, type Platform } from './platform';
import { FALLBACK_TABLE, loadTable } from './tables';
import { translateKey, type Tables } from './translator';

let currentLanguage: LanguageCode = resolveLanguage(null, systemLanguages());
let currentPlatform: Platform = detectPlatform();
let tables: Tables = { en: FALLBACK_TABLE };
const listeners = new Set<(language: LanguageCode) => void>();
const loadedListeners = new Set<() => void>();
const loading = new Map<LanguageCode, Promise<void>>();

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
  void loadTranslations(currentLanguage);
  return currentLanguage;
}

/** Loads a language's texts once; resolves when they are in (or could not be loaded). */
export function loadTranslations(code: LanguageCode): Promise<void> {
  if (tables[code]) return Promise.resolve();
  let pending = loading.get(code);
  if (!pending) {
    pending = loadTable(code).then((table) => {
      tables = { ...tables, [code]: table };
      if (code !== currentLanguage) return;
      for (const listener of [...loadedListeners]) listener();
      for (const listener of [...listeners]) listener(currentLanguage);
    }, (error: unknown) => {
      loading.delete(code);
      console.warn(`Translations for ${code} did not load:`, error);
    });
    loading.set(code, pending);
  }
  return pending;
}

/** Resolves once the current language's texts are in. */
export function translationsReady(): Promise<void> {
  return loadTranslations(currentLanguage);
}

/** Called when the current language's texts arrive after setLanguage(): translate again. */
export function onTranslationsLoaded(listener: () => void): () => void {
  loadedListeners.add(listener);
  return () => loadedListeners.delete(listener);
}

export function onLanguageChange(listener: (language: LanguageCode) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Test seam: pretend to run on another platform or with other tables. */
export function configureForTest(options: { platform?: Platform; tables?: Tables }): void {
  if (options.platform) currentPlatform = options.platform;
  if (options.tables) {
    tables = options.tables;
    loading.clear();
  }
}
