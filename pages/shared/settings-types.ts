import { RELAY_ORIGIN } from './public-show/relay-origin';

export type LaunchMode = 'launcher' | 'blank';
export type Appearance = 'light' | 'dark';
export type ChromeTheme = 'dark' | 'light';
export type LauncherView = 'cards' | 'list';

/** The settings record as the host stores it. */
export interface AppSettings {
  launchMode: LaunchMode;
  appearance: Appearance;
  chromeTheme: ChromeTheme;
  language: string;
  defaultBackground: string;
  showRulers: boolean;
  defaultStrokeWidth: number;
  autoSave: boolean;
  launcherView: LauncherView;
  maxOpenTabs: number;
  /** The public presentation relay's origin, checked by the host (which also lets the pages reach it). */
  relayAddress: string;
}

export const DEFAULT_SETTINGS: AppSettings = {
  launchMode: 'launcher',
  appearance: 'light',
  chromeTheme: 'dark',
  language: 'auto',
  defaultBackground: 'paper',
  showRulers: false,
  defaultStrokeWidth: 5,
  autoSave: true,
  launcherView: 'cards',
  maxOpenTabs: 20,
  relayAddress: RELAY_ORIGIN,
};
