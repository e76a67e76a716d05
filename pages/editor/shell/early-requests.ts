import type { AppSettings } from '../../shared/settings-types';
import { hasHost } from '../../shared/host';
import { loadTranslations, resolveLanguage, systemLanguages } from '../../shared/i18n';
import { hostCall } from './host-call';

// The editor page imports this first, so boot's reads travel while the rest of
// the editor's code is still being evaluated, and boot takes each answer when it
// reaches that step. Both are reads: the settings, and the recovery draft, which
// only this page writes and cannot have written yet.
function request<T>(cmd: string, args?: Record<string, unknown>): Promise<T> | null {
  if (!hasHost()) return null;
  const answer = hostCall<T>(cmd, args);
  answer.catch(() => { /* boot reads the failure when it takes the answer */ });
  return answer;
}

let settings = request<AppSettings>('get_settings');
let recoveryDraft = request<string | null>('recovery', {});

// The texts of the language last used travel alongside.
try {
  void loadTranslations(resolveLanguage(globalThis.localStorage?.getItem('studio-language'), systemLanguages()));
} catch { /* storage off: the language is known once the settings are in */ }

/** The settings for boot: the early request's answer once, then a fresh request. */
export function takeSettings(): Promise<AppSettings> {
  const answer = settings ?? hostCall<AppSettings>('get_settings');
  settings = null;
  return answer;
}

/** The stored recovery draft for boot: the early read's answer once, then a fresh read. */
export function takeRecoveryDraft(): Promise<string | null> {
  const answer = recoveryDraft ?? hostCall<string | null>('recovery', {});
  recoveryDraft = null;
  return answer;
}
