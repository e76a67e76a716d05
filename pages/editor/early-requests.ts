import type { CommandName, ResultOf } from '../shared/channel';
import { adoptPosted } from '../shared/host';
import { asHostAnswer, hostCall } from '../shared/host-call';
import { loadTranslations, resolveLanguage, systemLanguages } from '../shared/i18n';
import type { AppSettings } from '../shared/settings-types';

// Boot's two reads, the settings and the recovery draft (which only this page
// writes, and cannot have written yet), leave from a script in the page's head
// before this code has loaded; boot takes each answer when it reaches that step.
interface EarlyRequests {
  settings?: Promise<unknown>;
  recovery?: Promise<unknown>;
}
const posted = (globalThis as { __quillmarkEarly?: EarlyRequests }).__quillmarkEarly ?? {};

function adopt<K extends CommandName>(cmd: K, answer: Promise<unknown> | undefined): Promise<ResultOf<K>> | null {
  if (!answer) return null;
  const adopted = asHostAnswer(adoptPosted(cmd, answer));
  adopted.catch(() => { /* boot reads the failure when it takes the answer */ });
  return adopted;
}

let settings = adopt('get_settings', posted.settings);
let recoveryDraft = adopt('recovery', posted.recovery);

// The texts of the language last used load alongside.
try {
  void loadTranslations(resolveLanguage(globalThis.localStorage?.getItem('studio-language'), systemLanguages()));
} catch { /* storage off: the language is known once the settings are in */ }

/** The settings for boot: the early request's answer once, then a fresh request. */
export function takeSettings(): Promise<AppSettings> {
  const answer = settings ?? hostCall('get_settings');
  settings = null;
  return answer;
}

/** The stored recovery draft for boot: the early read's answer once, then a fresh read. */
export function takeRecoveryDraft(): Promise<string | null> {
  const answer = recoveryDraft ?? hostCall('recovery');
  recoveryDraft = null;
  return answer;
}
