import { currentWindow, invoke, listen } from '../shared/host';
import { setLanguage, t, translationsReady } from '../shared/i18n';
import { AudienceStage } from '../shared/present/audience-stage';
import type { AppSettings } from '../shared/settings-types';

// The audience window of a local or screen show: the presenter's canvas,
// fitted into the window, fed by the host's `audience-update` events.

function askForBaseline(): void {
  invoke('audience_ready').catch((error: unknown) => console.warn('audience_ready failed:', error));
}

function retitle(): void {
  stage.stage.setAttribute('aria-label', t('present.title'));
  const title = `Quillmark · ${t('present.local')}`;
  document.title = title;
  currentWindow.setTitle(title).catch(() => {});
}

function applyLanguage(settings: AppSettings): void {
  setLanguage(settings.language);
  retitle();
  // Another language's texts arrive on their own.
  void translationsReady().then(retitle);
}

const stage = new AudienceStage(document.body, { resync: askForBaseline });
listen('audience-update', (update) => stage.receive(update));
listen('settings-changed', applyLanguage);
invoke('get_settings').then(applyLanguage, () => {});
askForBaseline();
// Tests and benchmarks read the stage through this handle.
Object.assign(window, { __quillmarkAudience: stage });
document.documentElement.dataset.booted = 'true';
