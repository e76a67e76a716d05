import { invoke, listen } from '../shared/host';
import type { AppSettings } from '../shared/settings-types';

function apply(record: AppSettings): void {
  document.documentElement.dataset.appearance = record.appearance;
}

async function boot(): Promise<void> {
  try {
    apply(await invoke('get_settings'));
  } catch (error) {
    console.warn('get_settings failed:', error);
  }
  listen('settings-changed', apply);
  document.documentElement.dataset.booted = 'true';
}

void boot();
