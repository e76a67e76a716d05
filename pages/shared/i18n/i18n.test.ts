import { describe, expect, it } from 'vitest';
import { convertShortcutGlyphs, splitKeyCaps } from './glyphs';
import { TRANSLATION_KEYS } from './keys';
import { LANGUAGE_CODES, LANGUAGES, resolveLanguage } from './languages';
import { loadTable } from './tables';
import { configureForTest, onTranslationsLoaded, setLanguage, t, translationsReady } from './i18n';
import { translateKey, type Tables } from './translator';

const TABLES = Object.fromEntries(await Promise.all(LANGUAGE_CODES.map(async (code) => [code, await loadTable(code)] as const))) as Record<(typeof LANGUAGE_CODES)[number], Awaited<ReturnType<typeof loadTable>>>;

const FSI = '\u2068';
const PDI = '\u2069';

describe('translation tables', () => {
  it('cover the ten languages in the language-choice order', () => {
    expect(LANGUAGES.map((language) => language.code)).toEqual([...LANGUAGE_CODES]);
    expect(Object.keys(TABLES).sort()).toEqual([...LANGUAGE_CODES].sort());
  });

  // No fixed count: features add keys; what must hold is that none is listed twice
  // and each names its family.
  it('list distinct keys, each as family.name', () => {
    expect(new Set(TRANSLATION_KEYS).size).toBe(TRANSLATION_KEYS.length);
    expect(TRANSLATION_KEYS.filter((key) => !/^[a-zA-Z]+\.[\w.-]+$/.test(key))).toEqual([]);
  });

  it.each(LANGUAGE_CODES)('%s holds exactly the listed keys, each with text', (code) => {
    const table: Record<string, string> = TABLES[code];
    const expected = new Set<string>(TRANSLATION_KEYS);
    const missing = [...expected].filter((key) => !(key in table));
    const extra = Object.keys(table).filter((key) => !expected.has(key));
    const blank = Object.entries(table).filter(([, text]) => typeof text !== 'string' || text.trim() === '');
    expect({ missing, extra, blank }).toEqual({ missing: [], extra: [], blank: [] });
  });

  it.each(LANGUAGE_CODES.filter((code) => code !== 'en'))('%s keeps the English placeholders of every key', (code) => {
    const names = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
    const mismatched = TRANSLATION_KEYS.filter((key) => names(TABLES[code][key]).join() !== names(TABLES.en[key]).join());
    expect(mismatched).toEqual([]);
  });

  it.each(LANGUAGE_CODES)('%s names the product Quillmark and keeps the fixed English texts of the bridge', (code) => {
    expect(TABLES[code]['settings.winTitle']).toContain('Quillmark');
    expect(TABLES[code]['settings.mcp.readyMeta']).toContain('127.0.0.1:{port}');
  });
});

describe('resolveLanguage', () => {
  it.each<[string | null | undefined, string[], string]>([
    ['de', ['ja-JP'], 'de'],
    ['ar', [], 'ar'],
    ['auto', ['pt-BR'], 'en'],
    ['auto', ['zh_TW'], 'zh'],
    ['auto', ['AR'], 'ar'],
    ['auto', ['pt-BR', 'fr-CA', 'de'], 'fr'],
    [null, ['es-419'], 'es'],
    [undefined, ['KO_kr'], 'ko'],
    ['zh-CN', ['ru-RU'], 'ru'],
    ['EN', ['ja'], 'ja'],
    ['auto', [], 'zh'],
    ['auto', ['pt', 'nl'], 'en'],
  ])('stored %s with system %j resolves to %s', (stored, system, expected) => {
    expect(resolveLanguage(stored, system)).toBe(expected);
  });
});

describe('translateKey', () => {
  const t = (code: Parameters<typeof translateKey>[1], key: string, values?: Record<string, string | number | null | undefined>) =>
    translateKey(TABLES, code, 'linux', key, values);

  it('falls back to English for a key missing from a table, then to the key itself', () => {
    const tables: Tables = { en: { 'doc.untitled': 'Untitled' }, fr: {} };
    expect(translateKey(tables, 'fr', 'linux', 'doc.untitled')).toBe('Untitled');
    expect(translateKey(tables, 'fr', 'linux', 'doc.nowhere')).toBe('doc.nowhere');
    expect(t('de', 'no.such.key')).toBe('no.such.key');
  });

  it('formats numbers in the language locale', () => {
    expect(t('de', 'launcher.timeMinutes', { n: 1200 })).toBe('Vor 1.200 Min.');
    expect(t('en', 'launcher.timeMinutes', { n: 1200 })).toBe('1,200m ago');
    expect(t('zh', 'tabs.limitReached', { max: 20 })).toBe(
      '已达到同时打开上限（20 个标签页），请先关闭部分标签或在「设置 → 通用」中调高上限',
    );
  });

  it('wraps every value in directional isolates in Arabic only', () => {
    expect(t('ar', 'unsaved.singleTitle', { name: 'plan.quillmark' })).toBe(`هل تريد حفظ تغييرات «${FSI}plan.quillmark${PDI}»؟`);
    expect(t('ar', 'tabs.limitReached', { max: 5 })).toContain(`(${FSI}5${PDI})`);
    expect(t('en', 'unsaved.singleTitle', { name: 'plan.quillmark' })).toBe('Save changes to “plan.quillmark”?');
  });

  it('fills a missing or null value with nothing and leaves texts without values untouched', () => {
    expect(t('en', 'unsaved.singleTitle', { name: null })).toBe('Save changes to “”?');
    expect(t('en', 'present.roomStatus', { code: 'AB12' })).toBe('Room AB12 ·  /  viewers');
    expect(t('en', 'unsaved.singleTitle')).toBe('Save changes to “{name}”?');
    expect(t('ar', 'unsaved.multiTitle', {})).toContain(`${FSI}${PDI}`);
  });

  it('does not treat inherited object members as values', () => {
    expect(t('en', 'ui.objects', { toString: undefined } as never)).toBe(' objects');
    expect(translateKey({ en: { k: '{constructor}' } }, 'en', 'linux', 'k', {})).toBe('');
  });

  it('spells out the shortcut hint everywhere but macOS', () => {
    expect(translateKey(TABLES, 'en', 'windows', 'ui.shortcutHint')).toBe('Ctrl+Enter Done · Esc Cancel');
    expect(translateKey(TABLES, 'en', 'linux', 'ui.shortcutHint')).toBe('Ctrl+Enter Done · Esc Cancel');
    expect(translateKey(TABLES, 'en', 'mac', 'ui.shortcutHint')).toBe('⌘↵ Done · Esc Cancel');
    expect(translateKey(TABLES, 'zh', 'linux', 'ui.shortcutHint')).toBe('Ctrl+Enter 完成 · Esc 取消');
  });

  it('names File Explorer in the reveal items only on Windows', () => {
    for (const key of ['tabs.reveal', 'tree.reveal', 'launcher.revealFolder']) {
      expect(translateKey(TABLES, 'en', 'windows', key)).toBe('Show in File Explorer');
      expect(translateKey(TABLES, 'zh', 'windows', key)).toBe('在文件资源管理器中显示');
      expect(translateKey(TABLES, 'en', 'linux', key)).toBe('Show in File Manager');
    }
  });
});

describe('shortcut glyphs', () => {
  it('converts every glyph to its key name', () => {
    expect(convertShortcutGlyphs('⇧⌘P', 'linux')).toBe('Shift+Ctrl+P');
    expect(convertShortcutGlyphs('⌥L ⌃C ⌘↵', 'windows')).toBe('Alt+L Ctrl+C Ctrl+Enter');
    expect(convertShortcutGlyphs('⇧⌘P', 'mac')).toBe('⇧⌘P');
  });

  it('splits shortcuts into key caps, glyphs as symbol caps and key names whole', () => {
    expect(splitKeyCaps('⇧⌘R')).toEqual([
      { label: '⇧', symbol: true }, { label: '⌘', symbol: true }, { label: 'R', symbol: false },
    ]);
    expect(splitKeyCaps('Shift+Ctrl+R').map((cap) => cap.label)).toEqual(['Shift', 'Ctrl', 'R']);
    expect(splitKeyCaps('⌘⌫').map((cap) => cap.symbol)).toEqual([true, true]);
    expect(splitKeyCaps('Ctrl+.').map((cap) => cap.label)).toEqual(['Ctrl', '.']);
  });
});

describe('loading a language', () => {
  it('answers in English until the texts arrive, then tells the page once', async () => {
    configureForTest({ tables: { en: TABLES.en } });
    let loaded = 0;
    const off = onTranslationsLoaded(() => { loaded += 1; });
    try {
      setLanguage('de');
      setLanguage('de');
      expect(t('tool.select')).toBe(TABLES.en['tool.select']);
      await translationsReady();
      expect(loaded).toBe(1);
      expect(t('tool.select')).toBe(TABLES.de['tool.select']);
      expect(TABLES.de['tool.select']).not.toBe(TABLES.en['tool.select']);
    } finally {
      off();
      configureForTest({ tables: TABLES });
      setLanguage('en');
    }
  });
});
