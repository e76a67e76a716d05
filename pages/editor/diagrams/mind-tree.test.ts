import { describe, expect, it } from 'vitest';
import { CHILD_OFFSET, SIBLING_GAP, layoutMindTree, rootOf, type TopicBox } from './mind-tree';

const topic = (id: string, parentId: string | null, order: number, height = 48, width = 146): TopicBox =>
  ({ id, parentId, order, left: 0, top: 0, width, height });

describe('mind tree layout', () => {
  it('stacks children in order, centred on the parent, 72 to its right', () => {
    const root = { ...topic('r', null, 0, 58, 168), left: 100, top: 200 };
    const laid = layoutMindTree([root, topic('b', 'r', 1), topic('a', 'r', 0), topic('c', 'r', 2)], 'r');
    const block = 3 * 48 + 2 * SIBLING_GAP;
    const top0 = 200 + 29 - block / 2;
    expect(laid.get('a')).toEqual({ left: 100 + 168 + CHILD_OFFSET, top: top0 });
    expect(laid.get('b')).toEqual({ left: 340, top: top0 + 48 + 22 });
    expect(laid.get('c')).toEqual({ left: 340, top: top0 + 2 * 70 });
    expect(laid.has('r')).toBe(false);
  });

  it('gives each subtree a band of its own height', () => {
    const topics = [
      topic('r', null, 0), topic('a', 'r', 0), topic('b', 'r', 1),
      topic('a1', 'a', 0), topic('a2', 'a', 1), topic('a3', 'a', 2),
    ];
    const laid = layoutMindTree(topics, 'r');
    const bandA = 3 * 48 + 2 * 22; // 188
    const block = bandA + 22 + 48;
    const top = 24 - block / 2;
    expect(laid.get('a')!.top).toBeCloseTo(top + bandA / 2 - 24, 9);
    expect(laid.get('b')!.top).toBeCloseTo(top + bandA + 22, 9);
    expect(laid.get('a1')!.top).toBeCloseTo(laid.get('a')!.top + 24 - bandA / 2, 9);
    expect(laid.get('a1')!.left).toBe(146 + 72 + 146 + 72);
  });

  it('survives a cycle of parents', () => {
    const topics = [topic('a', 'b', 0), topic('b', 'a', 0)];
    expect(rootOf('a', (id) => topics.find((t) => t.id === id)?.parentId)).toBe('b');
    expect(() => layoutMindTree(topics, 'a')).not.toThrow();
  });
});
