import { describe, expect, it } from 'vitest';
import { DEFAULT_WIDTH, WIDTH_KEY, expansionKey, isExpanded, storeExpanded, storedWidth } from './sidebar-state';

function memory(): Storage {
  const map = new Map<string, string>();
  return {
    get length() { return map.size; }, clear: () => map.clear(), key: (i) => [...map.keys()][i] ?? null,
    getItem: (k) => map.get(k) ?? null, setItem: (k, v) => void map.set(k, v), removeItem: (k) => void map.delete(k),
  };
}

describe('sidebar state', () => {
  it('opens roots unless closed and other folders only when opened', () => {
    const store = memory();
    expect(isExpanded(store, 'default', '/r', true)).toBe(true);
    expect(isExpanded(store, 'default', '/r/sub', false)).toBe(false);
    storeExpanded(store, 'default', '/r', false);
    storeExpanded(store, 'default', '/r/sub', true);
    expect(store.getItem(expansionKey('default', '/r'))).toBe('no');
    expect(store.getItem('expanded:default:/r/sub')).toBe('yes');
    expect(isExpanded(store, 'default', '/r', true)).toBe(false);
    expect(isExpanded(store, 'default', '/r/sub', false)).toBe(true);
    expect(isExpanded(store, 'other', '/r', true)).toBe(true);
  });

  it.each([[null, DEFAULT_WIDTH], ['300', 300], ['210', 210], ['360', 360], ['209', DEFAULT_WIDTH], ['400', DEFAULT_WIDTH], ['wide', DEFAULT_WIDTH]])(
    'takes a stored width of %s as %i', (stored, width) => {
      const store = memory();
      if (stored !== null) store.setItem(WIDTH_KEY, stored);
      expect(storedWidth(store)).toBe(width);
    });
});
