import { fillPlaceholders, type TranslationValues } from './fill';
import { convertShortcutGlyphs } from './glyphs';
import { type LanguageCode, languageInfo } from './languages';
import type { Platform } from './platform';

export type Tables = Readonly<Partial<Record<LanguageCode, Readonly<Record<string, string>>>>>;

// Windows names its file manager; elsewhere the generic reveal texts stand.
const WINDOWS_REVEAL_KEYS: ReadonlySet<string> = new Set(['tabs.reveal', 'tree.reveal', 'launcher.revealFolder']);
const SHORTCUT_HINT_KEYS: ReadonlySet<string> = new Set(['ui.shortcutHint']);

/**
 * Looks up a key in the given language, then English, then shows the key
 * itself, so a missing text is visible rather than blank.
 */
export function translateKey(
  tables: Tables,
  language: LanguageCode,
  platform: Platform,
  key: string,
  values?: TranslationValues,
): string {
  const lookupKey = platform === 'windows' && WINDOWS_REVEAL_KEYS.has(key) ? 'files.revealWindows' : key;
  let text = tables[language]?.[lookupKey] ?? tables.en?.[lookupKey] ?? key;
  if (SHORTCUT_HINT_KEYS.has(lookupKey)) text = convertShortcutGlyphs(text, platform);
  if (values === undefined) return text;
  const info = languageInfo(language);
  return fillPlaceholders(text, values, { locale: info.tag, isolate: info.dir === 'rtl' });
}
