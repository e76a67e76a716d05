import { currentWindow, invoke, listen } from '../shared/host';
import type { AppSettings } from '../shared/settings-types';

function apply(record: AppSettings): void {
  document.documentElement.dataset.appearance = record.appearance;
}

async function boot(): Promise<void> {
  try {
    apply(await invoke<AppSettings>('get_settings'));
  } catch (error) {
    console.warn('get_settings failed:', error);
  }
  void currentWindow.show();
  void currentWindow.setFocus();
  listen<AppSettings>('settings-changed', apply);
  document.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 'w') {
      event.preventDefault();
      void currentWindow.close();
    }
  });
  document.documentElement.dataset.booted = 'true';
}

void boot();
