import { type Platform, spellsOutShortcuts } from './platform';

const GLYPH_WORDS: ReadonlyArray<readonly [string, string]> = [
  ['⌘', 'Ctrl+'],
  ['⌥', 'Alt+'],
  ['⇧', 'Shift+'],
  ['⌃', 'Ctrl+'],
  ['↵', 'Enter'],
];

/** "⌘↵" becomes "Ctrl+Enter" everywhere but on macOS. */
export function convertShortcutGlyphs(text: string, platform: Platform): string {
  if (!spellsOutShortcuts(platform)) return text;
  let out = text;
  for (const [glyph, word] of GLYPH_WORDS) out = out.split(glyph).join(word);
  return out;
}

export const SYMBOL_KEYS: ReadonlySet<string> = new Set(['⌘', '⇧', '⌥', '⌃', '⌫', '↵']);

export interface KeyCap {
  readonly label: string;
  readonly symbol: boolean;
}

const WORD_KEY = /^(Ctrl|Alt|Shift|Enter|Esc|Tab|Space|Backspace|Delete)\+?/;

/**
 * Splits a shortcut into caps: one per character, except that spelled-out
 * key names ("Ctrl+", "Enter") stay one cap each, so a converted "⌘K" shows
 * as Ctrl · K rather than five letters.
 */
export function splitKeyCaps(text: string): KeyCap[] {
  const caps: KeyCap[] = [];
  let rest = text;
  while (rest.length > 0) {
    const word = WORD_KEY.exec(rest);
    if (word) {
      caps.push({ label: word[1], symbol: false });
      rest = rest.slice(word[0].length);
      continue;
    }
    const [char] = Array.from(rest);
    rest = rest.slice(char.length);
    if (char.trim() === '' || char === '+') continue;
    caps.push({ label: char, symbol: SYMBOL_KEYS.has(char) });
  }
  return caps;
}
