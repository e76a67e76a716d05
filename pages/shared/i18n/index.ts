export { translatePage, renderKeyCaps } from './dom';
export type { TranslationValue, TranslationValues } from './fill';
export { convertShortcutGlyphs, splitKeyCaps, type KeyCap } from './glyphs';
export {
  configureForTest, language, loadTranslations, locale, onLanguageChange, onTranslationsLoaded, platform, setLanguage, t, translationsReady,
} from './i18n';
export { TRANSLATION_KEYS, type TranslationKey } from './keys';
export { LANGUAGES, LANGUAGE_CODES, isLanguageCode, languageInfo, resolveLanguage, systemLanguages, type Language, type LanguageCode } from './languages';
export type { Platform } from './platform';
