import { describe, expect, it } from 'vitest';
import { setLanguage } from '../../shared/i18n';
import { folderItems, recentItems, starredItems, type ListContext } from './items';
import { displayName, drawingTitle, folderLabel, isInside, parentPath, tildePath } from './paths';
import { RECENT_KEY, RecentStore, STARRED_KEY } from './recent-store';
import { relativeTime } from './relative-time';

/** Local storage with a size limit, which throws as browsers do when it is full. */
class LimitedStorage implements Storage {
  private readonly map = new Map<string, string>();
  constructor(public limit = Infinity) {}
  get length() { return this.map.size; }
  clear() { this.map.clear(); }
  getItem(key: string) { return this.map.get(key) ?? null; }
  key(index: number) { return [...this.map.keys()][index] ?? null; }
  removeItem(key: string) { this.map.delete(key); }
  setItem(key: string, value: string) {
    const others = [...this.map].filter(([k]) => k !== key).reduce((n, [k, v]) => n + k.length + v.length, 0);
    if (others + key.length + value.length > this.limit) throw new DOMException('full', 'QuotaExceededError');
    this.map.set(key, value);
  }
}

describe('paths', () => {
  it.each([
    ['/home/ana/Docs/a.quillmark', '~/Docs/a.quillmark'],
    ['/Users/bo/x', '~/x'],
    ['C:\\Users\\someone\\Docs', '~\\Docs'],
    ['c:\\users\\someone\\Docs', '~\\Docs'],
    ['\\\\?\\C:\\Users\\someone\\Docs', '~\\Docs'],
    ['\\\\?\\UNC\\server\\share\\x', '\\\\server\\share\\x'],
    ['/srv/homework/a', '/srv/homework/a'],
    ['/home', '/home'],
  ])('shows %s as %s', (path, shown) => {
    expect(tildePath(path)).toBe(shown);
  });

  it('shows a drawing at C:\\Users\\someone\\Docs\\a.quillmark in ~\\Docs', () => {
    expect(tildePath(parentPath('C:\\Users\\someone\\Docs\\a.quillmark'))).toBe('~\\Docs');
  });

  it('names drawings without their extensions', () => {
    expect(displayName('/d/Plan.QUILLMARK')).toBe('Plan');
    expect(displayName('/d/old.driftpad')).toBe('old');
    expect(displayName('/d/data.json')).toBe('data.json');
    expect(drawingTitle('/d/data.json')).toBe('data');
  });

  it('compares containment by whole components', () => {
    expect(isInside('/a/b/c', '/a/b')).toBe(true);
    expect(isInside('/a/b', '/a/b/')).toBe(true);
    expect(isInside('/a/bc', '/a/b')).toBe(false);
    expect(isInside('/a', '/a/b')).toBe(false);
  });

  it('labels a found drawing by the innermost linked root that holds it', () => {
    const roots = ['/home/ana/notes', '/home/ana/notes/work'];
    expect(folderLabel('/home/ana/notes/work/2024/q1.quillmark', roots)).toBe('work/2024');
    expect(folderLabel('/home/ana/notes/a.quillmark', roots)).toBe('notes');
    expect(folderLabel('/tmp/loose/a.quillmark', roots)).toBe('/tmp/loose');
  });
});

describe('relative times', () => {
  const now = Date.UTC(2026, 4, 20, 12, 0, 0);
  it.each([
    [30_000, 'Just now'],
    [5 * 60_000, '5m ago'],
    [59 * 60_000, '59m ago'],
    [3 * 3_600_000, '3h ago'],
    [30 * 3_600_000, 'Yesterday'],
  ])('%i ms ago reads %s', (age, text) => {
    setLanguage('en');
    expect(relativeTime(now - age, now)).toBe(text);
  });

  it('gives older drawings their month and day', () => {
    setLanguage('en');
    expect(relativeTime(Date.UTC(2026, 2, 7, 12), now)).toBe('3/7');
  });
});

describe('recent and starred drawings', () => {
  it('keeps the 24 newest, newest first, one entry per path', () => {
    const store = new RecentStore(new LimitedStorage());
    for (let i = 0; i < 25; i += 1) store.record(`/d/${i}.quillmark`, {}, 1000 + i);
    store.record('/d/10.quillmark', {}, 5000);
    const paths = store.recent().map((entry) => entry.path);
    expect(paths).toHaveLength(24);
    expect(paths[0]).toBe('/d/10.quillmark');
    expect(paths).not.toContain('/d/0.quillmark');
    expect(new Set(paths).size).toBe(24);
  });

  it('keeps the old paper and thumbnail when a new recording has none', () => {
    const store = new RecentStore(new LimitedStorage());
    store.record('/d/a.quillmark', { background: 'slate', thumb: 'data:image/webp;base64,AAAA' }, 1);
    store.record('/d/a.quillmark', {}, 2);
    expect(store.recent()[0]).toEqual({ path: '/d/a.quillmark', name: 'a', openedAt: 2, background: 'slate', thumb: 'data:image/webp;base64,AAAA' });
  });

  it('drops thumbnails past the eighth entry, then all of them, when storage is full', () => {
    const thumb = `data:image/webp;base64,${'A'.repeat(400)}`;
    const storage = new LimitedStorage();
    const store = new RecentStore(storage);
    for (let i = 0; i < 11; i += 1) store.record(`/d/${i}.quillmark`, { thumb }, i);
    storage.limit = 5000;
    store.record('/d/11.quillmark', { thumb }, 11);
    const entries = store.recent();
    expect(entries).toHaveLength(12);
    expect(entries.map((entry) => entry.thumb !== undefined)).toEqual([...Array(8).fill(true), ...Array(4).fill(false)]);

    const tiny = new RecentStore(new LimitedStorage(400));
    for (let i = 0; i < 5; i += 1) tiny.record(`/d/${i}.quillmark`, { thumb }, i);
    expect(tiny.recent()).toHaveLength(5);
    expect(tiny.recent().some((entry) => entry.thumb)).toBe(false);
  });

  it('follows a rename in both lists and survives lists edited into nonsense', () => {
    const storage = new LimitedStorage();
    const store = new RecentStore(storage);
    store.record('/d/a.quillmark', {}, 1);
    store.record('/d/b.quillmark', {}, 2);
    store.toggleStar('/d/a.quillmark');
    store.toggleStar('/x/other.quillmark');
    store.rename('/d/a.quillmark', '/d/plan.quillmark');
    expect(store.recent().map((entry) => [entry.path, entry.name])).toEqual([['/d/b.quillmark', 'b'], ['/d/plan.quillmark', 'plan']]);
    expect(store.starred()).toEqual(['/x/other.quillmark', '/d/plan.quillmark']);
    expect(store.toggleStar('/d/plan.quillmark')).toBe(false);

    storage.setItem(RECENT_KEY, '{"not":"a list"');
    storage.setItem(STARRED_KEY, '[1, null, "/d/ok.quillmark"]');
    expect(store.recent()).toEqual([]);
    expect(store.starred()).toEqual(['/d/ok.quillmark']);
    storage.setItem(RECENT_KEY, '[{"path": 3}, {"path": "/d/k.quillmark", "openedAt": "x"}]');
    expect(store.recent()).toEqual([{ path: '/d/k.quillmark', name: 'k', openedAt: 0 }]);
  });
});

describe('start screen lists', () => {
  const recent = [
    { path: '/n/zeta.quillmark', name: 'zeta', openedAt: 300 },
    { path: '/n/Alpha.quillmark', name: 'Alpha', openedAt: 200, background: 'grid' },
    { path: '/w/beta.json', name: 'beta', openedAt: 100 },
  ];
  const base: ListContext = { recent, starred: ['/n/Alpha.quillmark', '/elsewhere/solo.quillmark'], filter: '', sort: 'recent', language: 'en' };

  it('filters recent drawings by name or path and sorts by recency or name', () => {
    expect(recentItems(base).map((item) => item.name)).toEqual(['zeta', 'Alpha', 'beta']);
    expect(recentItems({ ...base, sort: 'name' }).map((item) => item.name)).toEqual(['Alpha', 'beta', 'zeta']);
    expect(recentItems({ ...base, filter: '/W/' }).map((item) => item.name)).toEqual(['beta']);
    expect(recentItems(base)[1]).toMatchObject({ starred: true, fromRecent: true, folder: '/n', background: 'grid' });
  });

  it('shows a starred drawing missing from the recent list by its file name and no time', () => {
    const items = starredItems(base);
    expect(items.map((item) => [item.name, item.openedAt])).toEqual([['Alpha', 200], ['solo', null]]);
    expect(items.every((item) => item.starred && !item.fromRecent)).toBe(true);
  });

  it('lists a folder as chips and drawings, never-opened drawings last', () => {
    const entries = [
      { path: '/n/sub', name: 'sub', folder: true },
      { path: '/n/Alpha.quillmark', name: 'Alpha.quillmark', folder: false },
      { path: '/n/new.quillmark', name: 'new.quillmark', folder: false },
      { path: '/n/zeta.quillmark', name: 'zeta.quillmark', folder: false },
    ];
    const listed = folderItems(entries, base);
    expect(listed.chips).toEqual([{ path: '/n/sub', name: 'sub' }]);
    expect(listed.drawings.map((item) => [item.name, item.openedAt])).toEqual([['zeta', 300], ['Alpha', 200], ['new', null]]);
    expect(folderItems(entries, { ...base, filter: 'ALP' }).drawings.map((item) => item.name)).toEqual(['Alpha']);
    expect(folderItems(entries, { ...base, filter: 'ALP' }).chips).toEqual([]);
  });
});
