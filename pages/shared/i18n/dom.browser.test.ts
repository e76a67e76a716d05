import { afterEach, describe, expect, it } from 'vitest';
import { configureForTest, platform, renderKeyCaps, setLanguage, translatePage } from './index';

const originalPlatform = platform();
afterEach(() => configureForTest({ platform: originalPlatform }));

function mount(html: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = html;
  document.body.replaceChildren(root);
  return root;
}

describe('translatePage', () => {
  it('fills text and every named attribute, appending converted shortcuts', () => {
    configureForTest({ platform: 'linux' });
    setLanguage('en');
    const root = mount(`
      <button id="a" data-i18n="menu.save" data-i18n-shortcut="⌘S"></button>
      <input id="b" data-i18n-placeholder="search.placeholder" />
      <button id="c" data-i18n-title="tool.rulers" data-i18n-shortcut="⇧⌘R" data-i18n-aria-label="tool.rulers"></button>
      <optgroup id="d" data-i18n-label="view.paperHeading"></optgroup>
      <span id="e" data-i18n="no.such.key"></span>`);
    translatePage(root);
    const el = (id: string) => root.querySelector(`#${id}`)!;
    expect(el('a').textContent).toBe('Save (Ctrl+S)');
    expect(el('b').getAttribute('placeholder')).toBe('Search drawings, tabs and commands');
    expect(el('c').getAttribute('title')).toBe('Rulers (Shift+Ctrl+R)');
    expect(el('c').getAttribute('aria-label')).toBe('Rulers');
    expect(el('d').getAttribute('label')).toBe('Paper');
    expect(el('e').textContent).toBe('no.such.key');

    setLanguage('zh');
    translatePage(root);
    expect(el('a').textContent).toBe('保存 (Ctrl+S)');
    expect(el('c').getAttribute('title')).toBe('标尺 (Shift+Ctrl+R)');
  });

  it('keeps glyphs on macOS', () => {
    configureForTest({ platform: 'mac' });
    setLanguage('en');
    const root = mount('<button data-i18n="menu.save" data-i18n-shortcut="⌘S"></button><kbd>⇧⌘P</kbd>');
    translatePage(root);
    expect(root.querySelector('button')!.textContent).toBe('Save (⌘S)');
    expect(root.querySelector('kbd')!.textContent).toBe('⇧⌘P');
  });

  it('spells out keyboard keys from their original glyphs on every pass', () => {
    configureForTest({ platform: 'windows' });
    const root = mount('<kbd id="k">⌥L</kbd><kbd id="caps" data-keycaps>⇧⌘P</kbd>');
    translatePage(root);
    translatePage(root);
    expect(root.querySelector('#k')!.textContent).toBe('Alt+L');
    const caps = [...root.querySelectorAll('#caps .keycap')].map((cap) => [cap.textContent, cap.classList.contains('keycap-symbol')]);
    expect(caps).toEqual([['Shift', false], ['Ctrl', false], ['P', false]]);
  });

  it('renders glyph caps as symbol caps', () => {
    const kbd = document.createElement('kbd');
    renderKeyCaps(kbd, '⌘⌫');
    expect([...kbd.children].map((cap) => cap.className)).toEqual(['keycap keycap-symbol', 'keycap keycap-symbol']);
  });
});

describe('setLanguage', () => {
  it('sets the document language tag and direction', () => {
    expect(setLanguage('ar')).toBe('ar');
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual(['ar', 'rtl']);
    setLanguage('zh');
    expect([document.documentElement.lang, document.documentElement.dir]).toEqual(['zh-CN', 'ltr']);
  });
});
