import type { TranslationKey } from './keys';

/** One language's texts: every key, nothing else. */
export type TranslationTable = Readonly<Record<TranslationKey, string>>;
