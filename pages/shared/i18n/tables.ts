import type { LanguageCode } from './languages';
import { en } from './locales/en';
import type { TranslationTable } from './table';

/** English ships with every page: it is the fallback for any missing text. */
export const FALLBACK_TABLE = en;

// The other languages load on demand: together they are a third of the
// editor's start-up code, and a page shows one language.
const LOADERS: Readonly<Record<Exclude<LanguageCode, 'en'>, () => Promise<TranslationTable>>> = {
  zh: () => import('./locales/zh').then((m) => m.zh),
  ru: () => import('./locales/ru').then((m) => m.ru),
  ja: () => import('./locales/ja').then((m) => m.ja),
  fr: () => import('./locales/fr').then((m) => m.fr),
  de: () => import('./locales/de').then((m) => m.de),
  ko: () => import('./locales/ko').then((m) => m.ko),
  it: () => import('./locales/it').then((m) => m.it),
  es: () => import('./locales/es').then((m) => m.es),
  ar: () => import('./locales/ar').then((m) => m.ar),
};

export function loadTable(code: LanguageCode): Promise<TranslationTable> {
  return code === 'en' ? Promise.resolve(en) : LOADERS[code]();
}
