import { describe, expect, it, vi } from 'vitest';
import { BusyGuard, SerialQueue } from './serial-queue';
import { TabSet, clampMaxTabs, isPristine, type EditorTab } from '../tabs/tab-set';
import { ActionDispatcher } from './actions';
import { initialSettings, normalizeSettings } from './settings-record';
import { DEFAULT_SETTINGS } from '../../shared/settings-types';

const emptyDoc = () => ({ version: 4, json: { version: '7.4.0', objects: [] as Record<string, unknown>[] } });
const fields = (path: string | null = null) => ({ path, stamp: path ? 'abc' : '', name: path ?? 'Untitled', doc: emptyDoc() });

describe('SerialQueue and BusyGuard', () => {
  it('runs tasks one at a time in order and survives a failing task', async () => {
    const queue = new SerialQueue();
    const log: string[] = [];
    const slow = (name: string, ms: number) => () => new Promise<void>((resolve) => {
      log.push(`start ${name}`);
      setTimeout(() => { log.push(`end ${name}`); resolve(); }, ms);
    });
    const a = queue.run(slow('a', 20));
    const b = queue.run(() => { throw new Error('b failed'); });
    const c = queue.run(slow('c', 1));
    await expect(b).rejects.toThrow('b failed');
    await Promise.all([a, c]);
    expect(log).toEqual(['start a', 'end a', 'start c', 'end c']);
    expect(queue.size).toBe(0);
  });

  it('refuses before boot and while another guarded operation runs, and reports failures', async () => {
    let booted = false;
    const busy: boolean[] = [];
    const report = vi.fn();
    const guard = new BusyGuard(new SerialQueue(), { booted: () => booted, setBusy: (b) => busy.push(b), report });
    expect(await guard.run(() => 1)).toBe(false);
    booted = true;
    let release!: () => void;
    const first = guard.run(() => new Promise<void>((resolve) => { release = resolve; }));
    expect(guard.busy).toBe(true);
    expect(await guard.run(() => 2)).toBe(false);
    release();
    expect(await first).toBe(true);
    expect(await guard.run(() => { throw new Error('nope'); })).toBe(true);
    expect(report).toHaveBeenCalledWith(new Error('nope'));
    expect(busy).toEqual([true, false, true, false]);
  });
});

describe('TabSet', () => {
  it('gives growing ids, finds by path, cycles with wrap-around including the start tab', () => {
    const tabs = new TabSet();
    const a = tabs.appendCanvas(fields('/a.quillmark'), 'id-a');
    const b = tabs.appendCanvas(fields(), 'id-b');
    tabs.remove(b.id);
    const c = tabs.appendCanvas(fields(), 'id-c');
    expect([a.id, c.id]).toEqual(['tab-1', 'tab-3']);
    const launcher = tabs.ensureLauncher('Start', emptyDoc());
    expect(tabs.ensureLauncher('Start', emptyDoc())).toBe(launcher);
    expect(tabs.findByPath('/a.quillmark')).toBe(a);
    tabs.setActive(launcher.id);
    expect(tabs.neighbour(1)?.id).toBe(a.id);
    expect(tabs.neighbour(-1)?.id).toBe(c.id);
    expect(tabs.drawingTabs).toHaveLength(2);
  });

  it('counts only drawing tabs against the limit', () => {
    const tabs = new TabSet();
    tabs.ensureLauncher('Start', emptyDoc());
    expect(tabs.hasRoomFor(1)).toBe(true);
    tabs.appendCanvas(fields(), 'x');
    expect(tabs.hasRoomFor(1)).toBe(false);
    expect(tabs.hasRoomFor(0)).toBe(false);
    expect(tabs.hasRoomFor(2)).toBe(true);
  });

  it('computes the tab menu: lone start tab, last tab, unbound tab', () => {
    const tabs = new TabSet();
    const launcher = tabs.ensureLauncher('Start', emptyDoc());
    expect(tabs.menuState(launcher.id)).toEqual({ close: false, closeOthers: false, closeRight: false, reveal: false });
    const bound = tabs.appendCanvas(fields('/x.quillmark'), 'x');
    expect(tabs.menuState(launcher.id)).toEqual({ close: true, closeOthers: true, closeRight: true, reveal: false });
    expect(tabs.menuState(bound.id)).toEqual({ close: true, closeOthers: true, closeRight: false, reveal: true });
  });

  it.each([
    ['unbound, unedited, empty', {}, true],
    ['bound', { path: '/a.quillmark' }, false],
    ['edited', { revision: 1 }, false],
    ['with objects', { doc: { version: 4, json: { version: '7.4.0', objects: [{ type: 'Rect' }] } } }, false],
    ['legacy strokes', { doc: { version: 1, json: '', strokes: [{}] } }, false],
  ] as [string, Partial<EditorTab>, boolean][])('pristine: %s', (_label, patch, expected) => {
    const tab = { ...new TabSet().appendCanvas(fields(), 'x'), ...patch };
    expect(isPristine(tab)).toBe(expected);
  });

  it.each([[0, 20], ['many', 20], [-5, 1], [250, 100], [7, 7], [Number.NaN, 20]])('maxOpenTabs %s becomes %s', (value, expected) => {
    expect(clampMaxTabs(value)).toBe(expected);
  });
});

describe('ActionDispatcher', () => {
  it('runs actions and families by name, reports failures and refuses while a document dialog is open', async () => {
    let dialog = false;
    const report = vi.fn();
    const dispatcher = new ActionDispatcher({ documentDialogOpen: () => dialog, report });
    const performed: string[] = [];
    dispatcher.register({ name: 'save', perform: () => performed.push('save') },
      { name: 'broken', perform: async () => { throw new Error('disk full'); } });
    dispatcher.registerFamily('tool', (name) => performed.push(`tool ${name}`));
    expect(await dispatcher.run('save')).toBe(true);
    expect(await dispatcher.run('tool:pen')).toBe(true);
    expect(await dispatcher.run('unknown')).toBe(false);
    expect(await dispatcher.run('broken')).toBe(true);
    expect(report).toHaveBeenCalledWith(new Error('disk full'));
    dialog = true;
    expect(await dispatcher.run('save')).toBe(false);
    expect(performed).toEqual(['save', 'tool pen']);
  });
});

describe('settings', () => {
  it('starts from what the page stored and normalises theme and tab limit', () => {
    const store = new Map([['studio-appearance', 'dark'], ['studio-chrome-theme', 'light'], ['studio-rulers', 'true'], ['studio-language', 'de']]);
    const fake = { getItem: (k: string) => store.get(k) ?? null } as Storage;
    expect(initialSettings(fake)).toMatchObject({ appearance: 'dark', chromeTheme: 'light', showRulers: true, language: 'de', autoSave: true, maxOpenTabs: 20 });
    expect(initialSettings({ getItem: () => null } as unknown as Storage)).toMatchObject({ appearance: 'light', chromeTheme: 'dark', language: 'auto', showRulers: false });
    const odd = normalizeSettings({ ...DEFAULT_SETTINGS, chromeTheme: 'blue' as never, maxOpenTabs: 250 });
    expect([odd.chromeTheme, odd.maxOpenTabs]).toEqual(['dark', 100]);
  });
});
