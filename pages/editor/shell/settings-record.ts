import { DEFAULT_SETTINGS, type AppSettings } from '../../shared/settings-types';
import { clampMaxTabs } from '../tabs/tab-set';

export function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The page's settings before the host answers: defaults plus what the page stored last time. */
export function initialSettings(store: Storage | null = storage()): AppSettings {
  const get = (key: string) => store?.getItem(key) ?? null;
  return {
    ...DEFAULT_SETTINGS,
    appearance: get('studio-appearance') === 'dark' ? 'dark' : 'light',
    chromeTheme: get('studio-chrome-theme') === 'light' ? 'light' : 'dark',
    language: get('studio-language') || 'auto',
    showRulers: get('studio-rulers') === 'true',
  };
}

/** Step 1 of applying settings: the theme and the tab limit take their allowed forms. */
export function normalizeSettings(record: AppSettings): AppSettings {
  return {
    ...record,
    chromeTheme: record.chromeTheme === 'light' ? 'light' : 'dark',
    maxOpenTabs: clampMaxTabs(record.maxOpenTabs),
  };
}
