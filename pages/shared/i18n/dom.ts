// Translation of static markup. Elements name their keys in attributes:
//   data-i18n              text content
//   data-i18n-shortcut     shortcut appended to the text and title, "Text (⌘S)"
//   data-i18n-placeholder, data-i18n-title, data-i18n-aria-label, data-i18n-label
// Keyboard-key elements (<kbd>) hold shortcut glyphs and are spelled out
// where the platform does not use glyphs.

import { convertShortcutGlyphs, splitKeyCaps } from './glyphs';
import { platform, t } from './i18n';

const ORIGINAL_SHORTCUT = 'data-i18n-kbd';

function withShortcut(text: string, shortcut: string | null): string {
  if (!shortcut) return text;
  return `${text} (${convertShortcutGlyphs(shortcut, platform())})`;
}

function translateKbd(element: HTMLElement): void {
  // Keep the glyph form so a second pass (after a language change) converts
  // from the original, not from already converted words.
  let original = element.getAttribute(ORIGINAL_SHORTCUT);
  if (original === null) {
    original = element.textContent ?? '';
    element.setAttribute(ORIGINAL_SHORTCUT, original);
  }
  const converted = convertShortcutGlyphs(original, platform());
  if (element.hasAttribute('data-keycaps')) renderKeyCaps(element, converted);
  else element.textContent = converted;
}

/** Fills the element with one cap per key; glyph keys get the symbol style. */
export function renderKeyCaps(element: HTMLElement, shortcut: string): void {
  const doc = element.ownerDocument;
  element.replaceChildren(
    ...splitKeyCaps(shortcut).map((cap) => {
      const span = doc.createElement('span');
      span.className = cap.symbol ? 'keycap keycap-symbol' : 'keycap';
      span.textContent = cap.label;
      return span;
    }),
  );
}

export function translatePage(root: ParentNode = document): void {
  for (const kbd of root.querySelectorAll<HTMLElement>('kbd')) translateKbd(kbd);

  for (const element of root.querySelectorAll<HTMLElement>('[data-i18n]')) {
    element.textContent = withShortcut(t(element.dataset.i18n!), element.getAttribute('data-i18n-shortcut'));
  }
  for (const element of root.querySelectorAll<HTMLElement>('[data-i18n-placeholder]')) {
    element.setAttribute('placeholder', t(element.dataset.i18nPlaceholder!));
  }
  for (const element of root.querySelectorAll<HTMLElement>('[data-i18n-title]')) {
    element.setAttribute('title', withShortcut(t(element.dataset.i18nTitle!), element.getAttribute('data-i18n-shortcut')));
  }
  for (const element of root.querySelectorAll<HTMLElement>('[data-i18n-aria-label]')) {
    element.setAttribute('aria-label', t(element.dataset.i18nAriaLabel!));
  }
  for (const element of root.querySelectorAll<HTMLElement>('[data-i18n-label]')) {
    element.setAttribute('label', t(element.dataset.i18nLabel!));
  }
}
