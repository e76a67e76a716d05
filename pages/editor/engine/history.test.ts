import { describe, expect, it } from 'vitest';
import { UndoHistory } from './history';
import { majorStep, rulerTicks } from './ruler-ticks';
import { reorder, withLabelsAfterOwners } from './stacking';

describe('undo history', () => {
  it('keeps the last 100 states: after 101 edits the first can no longer be undone', () => {
    const history = new UndoHistory();
    for (let i = 0; i <= 100; i++) history.push(`s${i}`);
    expect(history.undoDepth).toBe(100);
    const seen: string[] = [];
    let current = 's101';
    for (let state = history.undo(current); state !== null; state = history.undo(current)) {
      seen.push(state);
      current = state;
    }
    expect(seen.at(-1)).toBe('s1');
    expect(seen).not.toContain('s0');
  });

  it('does not store a repeat of the top, and a new edit empties redo', () => {
    const history = new UndoHistory();
    history.push('a');
    history.push('a');
    expect(history.undoDepth).toBe(1);
    expect(history.undo('b')).toBe('a');
    expect(history.redo('a')).toBe('b');
    expect(history.undo('b')).toBe('a');
    history.push('c');
    expect(history.redoDepth).toBe(0);
    expect(history.redo('x')).toBeNull();
  });
});

describe('rulers', () => {
  it.each([[1, 100], [0.5, 200], [2, 50], [0.1, 1000], [8, 10], [0.7, 100], [1.5, 50]])('zoom %s: major step %s', (zoom, step) => {
    expect(majorStep(zoom)).toBeCloseTo(step, 9);
  });

  it('at zoom 1 labels every 100 units with minor ticks every 20', () => {
    const ticks = rulerTicks(1, -20, 240);
    expect(ticks.filter((t) => t.major).map((t) => t.value)).toEqual([100, 200]);
    expect(ticks.map((t) => t.value)).toEqual([20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260]);
    expect(ticks[0].at).toBe(0);
  });

  it('at zoom 0.5 with the view panned labels every 200 and ticks every 40', () => {
    const ticks = rulerTicks(0.5, 130, 300);
    expect(ticks.filter((t) => t.major).map((t) => t.value)).toEqual([-200, 0, 200]);
    expect(ticks[1].value - ticks[0].value).toBe(40);
    for (const t of ticks) expect(t.at).toBeCloseTo(130 + t.value * 0.5, 9);
  });
});

describe('stacking order', () => {
  const list = ['a', 'b', 'c', 'd'];
  it.each([
    ['front', ['b'], ['a', 'c', 'd', 'b']],
    ['back', ['c', 'd'], ['c', 'd', 'a', 'b']],
    ['forward', ['a', 'c'], ['b', 'a', 'd', 'c']],
    ['backward', ['b', 'd'], ['b', 'a', 'd', 'c']],
    ['forward', ['c', 'd'], null],
    ['backward', ['a'], null],
    ['front', ['d'], null],
  ] as const)('%s with %j', (move, selected, expected) => {
    expect(reorder(list, new Set<string>(selected), move)).toEqual(expected);
  });

  it('keeps each label straight above its connector', () => {
    const order = withLabelsAfterOwners(['n1', 'c1', 'n2', 'c2'], ['L2', 'L1', 'Lx'], (l) => ({ L1: 'c1', L2: 'c2' })[l]);
    expect(order).toEqual(['n1', 'c1', 'L1', 'n2', 'c2', 'L2', 'Lx']);
  });
});
