// The interface languages, in the order the language choice lists them.

export interface Language {
  readonly code: LanguageCode;
  /** The language's own name, as shown in the language choice. */
  readonly name: string;
  /** Document language tag; also the locale for numbers, dates and sorting. */
  readonly tag: string;
  readonly dir: 'ltr' | 'rtl';
}

export const LANGUAGE_CODES = ['zh', 'en', 'ru', 'ja', 'fr', 'de', 'ko', 'it', 'es', 'ar'] as const;
export type LanguageCode = (typeof LANGUAGE_CODES)[number];

export const LANGUAGES: readonly Language[] = [
  { code: 'zh', name: '简体中文', tag: 'zh-CN', dir: 'ltr' },
  { code: 'en', name: 'English', tag: 'en', dir: 'ltr' },
  { code: 'ru', name: 'Русский', tag: 'ru', dir: 'ltr' },
  { code: 'ja', name: '日本語', tag: 'ja', dir: 'ltr' },
  { code: 'fr', name: 'Français', tag: 'fr', dir: 'ltr' },
  { code: 'de', name: 'Deutsch', tag: 'de', dir: 'ltr' },
  { code: 'ko', name: '한국어', tag: 'ko', dir: 'ltr' },
  { code: 'it', name: 'Italiano', tag: 'it', dir: 'ltr' },
  { code: 'es', name: 'Español', tag: 'es', dir: 'ltr' },
  { code: 'ar', name: 'العربية', tag: 'ar', dir: 'rtl' },
];

export function isLanguageCode(value: unknown): value is LanguageCode {
  return typeof value === 'string' && (LANGUAGE_CODES as readonly string[]).includes(value);
}

export function languageInfo(code: LanguageCode): Language {
  return LANGUAGES.find((language) => language.code === code)!;
}

/**
 * A supported stored choice wins; anything else ("auto", nothing, a region
 * form) follows the system's preferred languages, trying each one's primary
 * subtag. With no system language known at all the product's home language
 * is assumed; with only unsupported ones, English.
 */
export function resolveLanguage(
  stored: string | null | undefined,
  systemLanguages: readonly string[],
): LanguageCode {
  if (isLanguageCode(stored)) return stored;
  const candidates = systemLanguages.filter((tag) => typeof tag === 'string' && tag !== '');
  if (candidates.length === 0) return 'zh';
  for (const tag of candidates) {
    const primary = tag.toLowerCase().split(/[-_]/, 1)[0];
    if (isLanguageCode(primary)) return primary;
  }
  return 'en';
}

/** The system's preferred languages as the browser engine reports them. */
export function systemLanguages(): string[] {
  const nav = globalThis.navigator as Navigator | undefined;
  if (!nav) return [];
  if (nav.languages && nav.languages.length > 0) return [...nav.languages];
  return nav.language ? [nav.language] : [];
}
