import { describe, expect, it, vi } from 'vitest';
import { SceneReceiver, malformation, type SceneReceiverTarget } from './scene-receiver';
import type { LiveStroke, SceneUpdate } from './scene-types';

const VIEW = { zoom: 1, x: 0, y: 0, width: 800, height: 600, background: 'paper', appearance: 'light' as const };
const base = (revision: number, extra: Partial<SceneUpdate> = {}): SceneUpdate => ({
  revision, reset: true, view: VIEW, order: ['a'], objects: { a: { type: 'Rect' } }, extras: {}, stroke: null, pointer: null, ...extra,
});
const delta = (revision: number, extra: Partial<SceneUpdate> = {}): SceneUpdate => ({ revision, reset: false, ...extra });
const stroke = (id: number, n: number): LiveStroke => ({
  id, kind: 'normal', color: '#000000', width: 4, points: Array.from({ length: n }, (_, i) => ({ x: i, y: i })),
});

/** A target that records what the receiver asked of it; applies of the listed revisions fail. */
function recorder(failing: number[] = []) {
  const log: string[] = [];
  const strokes: (LiveStroke | null)[] = [];
  const target: SceneReceiverTarget = {
    showView: () => log.push('view'),
    showPointer: (p) => log.push(`pointer:${p === null ? 'null' : p.mode}`),
    showStroke: (s, replaced) => {
      strokes.push(s && structuredClone(s));
      log.push(s === null ? 'stroke:null' : `stroke:${s.id}/${s.points.length}${replaced ? '' : ':append'}`);
    },
    async applyScene(m) {
      await Promise.resolve();
      if (failing.includes(m.revision)) throw new Error(`cannot apply ${m.revision}`);
      log.push(`apply:${m.revision}`);
    },
    requestResync: () => log.push('resync'),
  };
  const warn = vi.fn();
  const receiver = new SceneReceiver(target, warn);
  const feed = async (...messages: unknown[]) => {
    for (const m of messages) {
      receiver.receive(m);
      await receiver.settled();
    }
  };
  return { receiver, log, strokes, warn, feed };
}

describe('SceneReceiver', () => {
  it.each([
    ['ignores deltas until the first baseline', [delta(1, { order: [] }), base(4), delta(5, { order: [] })], ['view', 'pointer:null', 'apply:4', 'apply:5']],
    ['applies consecutive deltas and drops repeated or older ones', [base(1), delta(2, { order: [] }), delta(2, { order: [] }), delta(1, { order: [] }), delta(3, { light: {} })],
      ['view', 'pointer:null', 'apply:1', 'apply:2', 'apply:3']],
    // 3 then 5: one resync, and nothing but the next baseline counts.
    ['a gap asks for one resync and ignores everything until the baseline', [base(1), delta(2, { order: [] }), delta(4, { order: [] }), delta(5, { order: [] }), delta(3, { pointer: null }), base(9), delta(10, { order: [] })],
      ['view', 'pointer:null', 'apply:1', 'apply:2', 'resync', 'view', 'pointer:null', 'apply:9', 'apply:10']],
    ['a view or pointer alone changes no objects', [base(1), delta(2, { view: VIEW }), delta(3, { pointer: null })],
      ['view', 'pointer:null', 'apply:1', 'view', 'pointer:null']],
  ])('%s', async (_name, messages, expected) => {
    const { log, feed } = recorder();
    await feed(...messages);
    expect(log).toEqual(expected);
  });

  it('a failed baseline resyncs; a second failure in a row stalls until the next scene change', async () => {
    const { receiver, log, feed } = recorder([1, 2]);
    await feed(base(1));
    expect(log.slice(-1)).toEqual(['resync']);
    await feed(base(2));
    expect(receiver.isStalled).toBe(true);
    expect(log.filter((e) => e === 'resync')).toHaveLength(1);
    // Pointer traffic does not wake a stalled receiver; a scene change does, once.
    const laser = { mode: 'laser' as const, color: 'sky', pointer: null, radius: 120, trail: [], now: 0 };
    await feed(delta(3, { pointer: laser }), delta(4, { order: [] }), delta(5, { order: [] }));
    expect(log.filter((e) => e === 'resync')).toHaveLength(2);
    expect(log).not.toContain('pointer:laser');
    await feed(base(6));
    expect(receiver.isStalled).toBe(false);
    expect(log.slice(-1)).toEqual(['apply:6']);
  });

  it('a baseline that applies after a failed one clears the failure, so the next failure only resyncs', async () => {
    const { receiver, log, feed } = recorder([1, 3]);
    await feed(base(1), base(2), base(3));
    expect(receiver.isStalled).toBe(false);
    expect(log.filter((e) => e === 'resync')).toHaveLength(2);
  });

  it('a failed delta resyncs without stalling', async () => {
    const { receiver, log, feed } = recorder([2]);
    await feed(base(1), delta(2, { order: [] }), delta(3, { order: [] }));
    expect(log.filter((e) => e === 'resync')).toHaveLength(1);
    expect(receiver.isStalled).toBe(false);
    expect(log).not.toContain('apply:3');
  });

  it('a null stroke in a scene-changing message is cleared only after its scene is applied', async () => {
    const { receiver, log, feed } = recorder();
    await feed(base(1), delta(2, { stroke: stroke(7, 2) }));
    receiver.receive(delta(3, { stroke: null, objects: { b: { type: 'Path' } }, order: ['a', 'b'] }));
    expect(receiver.stroke?.id).toBe(7);
    await receiver.settled();
    expect(receiver.stroke).toBeNull();
    expect(log.slice(-2)).toEqual(['apply:3', 'stroke:null']);
  });

  it('a null stroke is not cleared when a newer stroke arrived while its scene was applied', async () => {
    const { receiver, feed } = recorder();
    await feed(base(1), delta(2, { stroke: stroke(7, 2) }));
    receiver.receive(delta(3, { stroke: null, order: ['a'] }));
    receiver.receive(delta(4, { stroke: stroke(8, 1) }));
    await receiver.settled();
    expect(receiver.stroke?.id).toBe(8);
  });

  it('a null stroke without scene changes clears at once', async () => {
    const { receiver, feed } = recorder();
    await feed(base(1), delta(2, { stroke: stroke(7, 2) }), delta(3, { stroke: null }));
    expect(receiver.stroke).toBeNull();
  });

  it.each([
    ['appends after the common prefix', { id: 7, from: 3, points: [{ x: 9, y: 9 }] }, 'stroke:7/4:append'],
    ['replaces points from an earlier index', { id: 7, from: 1, points: [{ x: 9, y: 9 }] }, 'stroke:7/2'],
  ])('a stroke tail %s', async (_name, strokeTail, expected) => {
    const { receiver, log, feed } = recorder();
    await feed(base(1), delta(2, { stroke: stroke(7, 3) }), delta(3, { strokeTail }));
    expect(log.slice(-1)).toEqual([expected]);
    expect(receiver.stroke?.points.at(-1)).toEqual({ x: 9, y: 9 });
  });

  it.each([
    ['another stroke id', { id: 8, from: 0, points: [] }],
    ['an index past the points', { id: 7, from: 4, points: [] }],
  ])('a stroke tail with %s resyncs', async (_name, strokeTail) => {
    const { log, feed } = recorder();
    await feed(base(1), delta(2, { stroke: stroke(7, 3) }), delta(3, { strokeTail }));
    expect(log.slice(-1)).toEqual(['resync']);
  });

  it('a stroke tail without a live stroke resyncs', async () => {
    const { log, feed } = recorder();
    await feed(base(1), delta(2, { strokeTail: { id: 1, from: 0, points: [] } }));
    expect(log.slice(-1)).toEqual(['resync']);
  });

  it('keeps the stroke it was given apart from the sender’s copy', async () => {
    const { receiver, feed } = recorder();
    const sent = stroke(7, 2);
    await feed(base(1), delta(2, { stroke: sent }), delta(3, { strokeTail: { id: 7, from: 2, points: [{ x: 5, y: 5 }] } }));
    expect(sent.points).toHaveLength(2);
    expect(receiver.stroke?.points).toHaveLength(3);
  });

  it('a baseline makes applies still queued from before give up', async () => {
    const applied: number[] = [];
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const receiver = new SceneReceiver({
      showView() {}, showPointer() {}, showStroke() {}, requestResync() {},
      async applyScene(m, current) {
        if (m.revision === 1) await gate;
        if (current()) applied.push(m.revision);
      },
    });
    receiver.receive(base(1));
    receiver.receive(delta(2, { order: [] }));
    receiver.receive(base(3));
    release();
    await receiver.settled();
    expect(applied).toEqual([3]);
  });

  it.each([
    ['text', 'hello'],
    ['a missing revision', { reset: true }],
    ['a zero revision', { revision: 0, reset: false }],
    ['a fractional revision', { revision: 1.5, reset: false }],
    ['a string reset', { revision: 1, reset: 'yes' }],
    ['a baseline without objects', { revision: 1, reset: true, view: VIEW, order: [] }],
    ['a view without size', { revision: 1, reset: true, view: { ...VIEW, width: 0 }, order: [], objects: {} }],
    ['an order of numbers', { revision: 2, reset: false, order: [1] }],
    ['an object that is no record', { revision: 2, reset: false, objects: { a: 3 } }],
    ['a stroke without points', { revision: 2, reset: false, stroke: { id: 1, kind: 'normal', color: '#000', width: 1 } }],
    ['stroke and tail together', { revision: 2, reset: false, stroke: null, strokeTail: { id: 1, from: 0, points: [] } }],
    ['a pointer of an unknown mode', { revision: 2, reset: false, pointer: { mode: 'torch', trail: [], now: 0, radius: 1, pointer: null } }],
  ])('drops a malformed message (%s) with a console warning and keeps its scene', async (_name, message) => {
    const { receiver, log, warn, feed } = recorder();
    await feed(base(1));
    const before = [...log];
    await feed(message);
    expect(malformation(message)).not.toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(log).toEqual(before);
    expect(receiver.revision).toBe(1);
    await feed(delta(2, { order: [] }));
    expect(log.slice(-1)).toEqual(['apply:2']);
  });
});
