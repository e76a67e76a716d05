import type { TranslationKey } from '../../shared/i18n';

export type DocumentState = 'clean' | 'dirty' | 'error' | 'notice';

export interface DocumentStatus {
  key: TranslationKey;
  state: DocumentState;
}

/** The badge text for a state; null when the badge is hidden. */
export function badgeKey(state: DocumentState): TranslationKey | null {
  if (state === 'error') return 'status.saveFailed';
  if (state === 'notice') return 'status.recovered';
  return null;
}

/** Window title: the display name without our extensions, a dash, the product. */
export function windowTitle(name: string): string {
  return `${name.replace(/\.(quillmark|driftpad)$/i, '')} — Quillmark`;
}
