import { describe, expect, it } from 'vitest';
import { setLanguage } from '../../shared/i18n';
import { searchCommands, searchResults, type SearchInput } from './results';

setLanguage('en');

const input: SearchInput = {
  query: '',
  tabs: [
    { id: 'tab-launcher', kind: 'launcher', name: 'Start', path: null },
    { id: 'tab-1', kind: 'canvas', name: 'Plan.quillmark', path: '/home/ana/notes/Plan.quillmark' },
    { id: 'tab-2', kind: 'canvas', name: 'Untitled', path: null },
  ],
  activeId: 'tab-1',
  found: ['/home/ana/notes/work/roadmap.quillmark', '/tmp/loose.json'],
  roots: ['/home/ana/notes'],
  commands: searchCommands(),
};

describe('command search results', () => {
  it('lists every open tab and found drawing for an empty query, and no commands', () => {
    const results = searchResults(input);
    expect(results.map((r) => [r.kind, r.title, r.detail])).toEqual([
      ['tab', 'Start', 'Open tab'],
      ['tab', 'Plan.quillmark', 'Current tab · /home/ana/notes/Plan.quillmark'],
      ['tab', 'Untitled', 'Open tab'],
      ['drawing', 'roadmap', 'notes/work'],
      ['drawing', 'loose', '/tmp'],
    ]);
  });

  it('leaves tabs out when only one is open', () => {
    expect(searchResults({ ...input, tabs: input.tabs.slice(1, 2) }).every((r) => r.kind === 'drawing')).toBe(true);
  });

  it('matches tabs by name or path and commands by title or subtitle, case-insensitively', () => {
    const results = searchResults({ ...input, query: 'PLAN', found: [] });
    expect(results.map((r) => r.title)).toEqual(['Plan.quillmark', 'Weekly Plan']);
    const zoom = searchResults({ ...input, query: 'actual', found: [] });
    expect(zoom).toEqual([{ kind: 'command', title: 'Actual size', detail: '⌘0', action: 'zoom-reset' }]);
    const byKey = searchResults({ ...input, query: '⇧d', found: [] });
    expect(byKey.map((r) => r.kind === 'command' && r.action)).toEqual(['flow-tool:decision']);
  });

  it('offers the templates by title, and all of them under their section name', () => {
    expect(searchResults({ ...input, query: 'kanban', found: [] }))
      .toEqual([{ kind: 'command', title: 'Kanban Board', detail: 'Templates', action: 'template:work-kanban' }]);
    expect(searchResults({ ...input, query: 'templates', found: [], tabs: [] }).map((r) => r.kind === 'command' && r.action))
      .toHaveLength(16);
  });

  it('offers each brush as the pen with its number key', () => {
    const marker = searchCommands().find((command) => command.action === 'brush:2');
    expect(marker).toEqual({ title: 'Brush · Marker', subtitle: 'Pen · 2', action: 'brush:2' });
  });
});
