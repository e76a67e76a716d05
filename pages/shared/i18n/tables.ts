import type { LanguageCode } from './languages';
import { ar } from './locales/ar';
import { de } from './locales/de';
import { en } from './locales/en';
import { es } from './locales/es';
import { fr } from './locales/fr';
import { it } from './locales/it';
import { ja } from './locales/ja';
import { ko } from './locales/ko';
import { ru } from './locales/ru';
import { zh } from './locales/zh';
import type { TranslationTable } from './table';

export const TABLES: Readonly<Record<LanguageCode, TranslationTable>> = { zh, en, ru, ja, fr, de, ko, it, es, ar };
