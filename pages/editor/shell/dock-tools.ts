import type { IconName } from '../../shared/icons';
import type { TranslationKey } from '../../shared/i18n';

/** A tool button of the dock. */
export interface DockTool {
  name: string;
  icon: IconName;
  shortcut: string;
  label: TranslationKey;
}

/** The tools the engine brings itself, until the drawing tools are registered. */
export const ENGINE_TOOLS: DockTool[] = [
  { name: 'select', icon: 'mouse-pointer', shortcut: 'V', label: 'tool.select' },
  { name: 'pan', icon: 'hand', shortcut: 'H', label: 'tool.pan' },
  { name: 'pen', icon: 'pen', shortcut: 'P', label: 'tool.pen' },
];
