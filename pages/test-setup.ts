import { LANGUAGE_CODES, loadTranslations } from './shared/i18n';

// Pages load a language's texts on first use; tests switch languages and read
// the texts at once, so every table is in before they start.
await Promise.all(LANGUAGE_CODES.map((code) => loadTranslations(code)));
