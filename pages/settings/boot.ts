import { applyIcons } from '../shared/icons';
import { onTranslationsLoaded, translationsReady } from '../shared/i18n';
import { currentWindow, invoke, listen } from '../shared/host';
import { SettingsPage } from './page';
import { initialRecord } from './record';

function localStore(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

export interface BootedSettings {
  page: SettingsPage;
  /** Detaches the page from host events and window events. */
  dispose(): void;
}

/** Start-up order: icons, language list, stored record, window, MCP pane, events. */
export async function bootSettings(doc: Document = document): Promise<BootedSettings> {
  const storage = localStore();
  applyIcons(doc, 14);
  const page = new SettingsPage(doc, {
    saveSettings: (record) => invoke('save_settings', { settings: record }),
    mcpStatus: () => invoke('mcp_status'),
    closeWindow: () => void currentWindow.close().catch(() => undefined),
    storage,
  }, initialRecord(storage));
  const offTranslations = onTranslationsLoaded(() => page.apply(page.current()));
  page.apply(page.current());

  try {
    page.apply(await invoke('get_settings'));
  } catch (error) {
    console.warn('get_settings failed:', error);
  }
  void currentWindow.show().catch(() => undefined);
  void currentWindow.setFocus().catch(() => undefined);
  const mcpLoaded = page.loadMcp();
  const offSettings = listen('settings-changed', (record) => page.apply(record));
  const off = () => { offSettings(); offTranslations(); };
  const onLanguageChange = () => page.systemLanguagesChanged();
  doc.defaultView?.addEventListener('languagechange', onLanguageChange);
  await mcpLoaded;
  await translationsReady();
  doc.documentElement.dataset.booted = 'true';
  return {
    page,
    dispose() {
      off();
      doc.defaultView?.removeEventListener('languagechange', onLanguageChange);
      page.dispose();
    },
  };
}
