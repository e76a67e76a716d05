import { invoke, listen } from '../shared/host';
import { DEFAULT_SETTINGS, type AppSettings } from '../shared/settings-types';

// Boot: the settings first (a failure keeps the defaults), then the rest.
let settings: AppSettings = { ...DEFAULT_SETTINGS };

async function boot(): Promise<void> {
  try {
    settings = await invoke<AppSettings>('get_settings');
  } catch (error) {
    console.warn('get_settings failed:', error);
  }
  document.documentElement.dataset.appearance = settings.appearance;
  listen<AppSettings>('settings-changed', (next) => {
    settings = next;
    document.documentElement.dataset.appearance = next.appearance;
  });
  document.documentElement.dataset.booted = 'true';
}

void boot();
