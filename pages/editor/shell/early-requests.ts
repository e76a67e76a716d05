import type { AppSettings } from '../../shared/settings-types';
import { adoptPosted } from '../../shared/host';
import { loadTranslations, resolveLanguage, systemLanguages } from '../../shared/i18n';
import { asHostAnswer, hostCall } from './host-call';

// Boot's two reads, the settings and the recovery draft (which only this page
// writes, and cannot have written yet), leave from a script in the page's head
// before this code has loaded; boot takes each answer when it reaches that step.
interface EarlyRequests {
  settings?: Promise<unknown>;
  recovery?: Promise<unknown>;
}
const posted = (globalThis as { __quillmarkEarly?: EarlyRequests }).__quillmarkEarly ?? {};

function adopt<T>(answer: Promise<unknown> | undefined): Promise<T> | null {
  if (!answer) return null;
  const adopted = asHostAnswer(adoptPosted<T>(answer));
  adopted.catch(() => { /* boot reads the failure when it takes the answer */ });
  return adopted;
}

let settings = adopt<AppSettings>(posted.settings);
let recoveryDraft = adopt<string | null>(posted.recovery);

// The texts of the language last used load alongside.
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
