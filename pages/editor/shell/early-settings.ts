import type { AppSettings } from '../../shared/settings-types';
import { hasHost } from '../../shared/host';
import { loadTranslations, resolveLanguage, systemLanguages } from '../../shared/i18n';
import { hostCall } from './host-call';

// The editor page imports this first, so the settings request travels while
// the rest of the editor's code is still being evaluated; boot takes the
// answer when it reaches that step.
let early: Promise<AppSettings> | null = hasHost() ? hostCall<AppSettings>('get_settings') : null;
early?.catch(() => { /* boot reads the failure when it takes the answer */ });

// The texts of the language last used travel alongside.
try {
  void loadTranslations(resolveLanguage(globalThis.localStorage?.getItem('studio-language'), systemLanguages()));
} catch { /* storage off: the language is known once the settings are in */ }

/** The settings for boot: the early request's answer once, then a fresh request. */
export function takeSettings(): Promise<AppSettings> {
  const answer = early ?? hostCall<AppSettings>('get_settings');
  early = null;
  return answer;
}
