// The command search's results as data: open tabs, drawings the host found,
// then commands, built from the query by pure functions.

import { t } from '../../shared/i18n';
import { drawingTitle, folderLabel } from '../library/paths';
import { TEMPLATES } from '../templates/catalogue';

export interface SearchCommand {
  title: string;
  subtitle: string;
  action: string;
}

export type SearchResult =
  | { kind: 'tab'; title: string; detail: string; tabId: string }
  | { kind: 'drawing'; title: string; detail: string; path: string }
  | { kind: 'command'; title: string; detail: string; action: string };

export interface SearchTab {
  id: string;
  kind: 'launcher' | 'canvas';
  name: string;
  path: string | null;
}

const BRUSHES = ['normal', 'marker', 'pencil', 'watercolor', 'fountain'] as const;

/** The commands the search offers, in their fixed order, then the templates, in the current language. */
export function searchCommands(): SearchCommand[] {
  return [
    { title: t('mind.tool'), subtitle: t('mind.place'), action: 'mindmap' },
    ...BRUSHES.map((brush, i) => ({
      title: `${t('inspect.brush')} · ${t(`brush.${brush}`)}`, subtitle: `${t('tool.pen')} · ${i + 1}`, action: `brush:${i + 1}`,
    })),
    { title: t('flow.rect'), subtitle: '⇧R', action: 'flow-tool:process' },
    { title: t('flow.diamond'), subtitle: '⇧D', action: 'flow-tool:decision' },
    ...(['paper', 'grid', 'white'] as const).map((paper) => ({ title: t(`paper.${paper}`), subtitle: t('view.paperHeading'), action: `paper:${paper}` })),
    { title: t('tool.rulers'), subtitle: '⇧⌘R', action: 'rulers' },
    { title: t('magnet.tool'), subtitle: 'M', action: 'magnets' },
    { title: t('view.magnetFollowZoom'), subtitle: t('ui.layout'), action: 'magnet-follow-zoom' },
    { title: t('menu.zen'), subtitle: '⌘.', action: 'zen' },
    { title: t('tool.zoomReset'), subtitle: '⌘0', action: 'zoom-reset' },
    { title: t('present.title'), subtitle: '⇧⌘P', action: 'show' },
    { title: t('tabs.newTab'), subtitle: '⌘T', action: 'new-tab' },
    { title: t('tabs.close'), subtitle: '⌘W', action: 'close-tab' },
    { title: t('tabs.closeOthers'), subtitle: t('search.activeTab'), action: 'close-other-tabs' },
    ...TEMPLATES.map((template) => ({ title: t(template.titleKey), subtitle: t('launcher.navTemplates'), action: `template:${template.id}` })),
  ];
}

function contains(text: string, needle: string): boolean {
  return text.toLocaleLowerCase().includes(needle);
}

export interface SearchInput {
  query: string;
  tabs: readonly SearchTab[];
  activeId: string | null;
  found: readonly string[];
  roots: readonly string[];
  commands: readonly SearchCommand[];
}

export function searchResults(input: SearchInput): SearchResult[] {
  const needle = input.query.trim().toLocaleLowerCase();
  const results: SearchResult[] = [];
  if (input.tabs.length > 1) {
    for (const tab of input.tabs) {
      const name = tab.kind === 'launcher' ? t('tabs.launcher') : tab.name;
      if (needle && !contains(name, needle) && !contains(tab.path ?? '', needle)) continue;
      const where = t(tab.id === input.activeId ? 'search.activeTab' : 'search.openTab');
      results.push({ kind: 'tab', title: name, detail: tab.path ? `${where} · ${tab.path}` : where, tabId: tab.id });
    }
  }
  for (const path of input.found) {
    results.push({ kind: 'drawing', title: drawingTitle(path), detail: folderLabel(path, input.roots), path });
  }
  if (needle) {
    for (const command of input.commands) {
      if (contains(command.title, needle) || contains(command.subtitle, needle)) {
        results.push({ kind: 'command', title: command.title, detail: command.subtitle, action: command.action });
      }
    }
  }
  return results;
}
