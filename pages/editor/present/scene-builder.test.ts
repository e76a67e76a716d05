import { describe, expect, it } from 'vitest';
import { AudienceSceneBuilder, lightEntry, type SceneSource } from './scene-builder';
import type { LiveStroke, ObjectRecord, PointerState, SceneView } from '../../shared/present/scene-types';

/** A drawing held as records; `touch` marks what the engine would report as changed. */
function fakeSource(initial: Record<string, ObjectRecord>) {
  const records = new Map(Object.entries(initial));
  let counter = 0;
  let touched = new Set<string>();
  let everything = false;
  const stats = { serialized: 0 };
  const view: SceneView = { zoom: 1, x: 0, y: 0, width: 800, height: 600, background: 'paper', appearance: 'light' };
  const state = { extras: {} as ObjectRecord, stroke: null as LiveStroke | null, view };
  const copy = (id: string) => {
    stats.serialized += 1;
    return structuredClone(records.get(id)!);
  };
  const source: SceneSource = {
    counter: () => counter,
    order: () => [...records.keys()],
    changes(full) {
      const all = full || everything;
      everything = false;
      const ids = all ? [...records.keys()] : [...touched].filter((id) => records.has(id));
      touched = new Set();
      const map = new Map(ids.map((id) => [id, copy(id)]));
      return all ? { all: true, records: map, extras: structuredClone(state.extras) } : { all: false, records: map };
    },
    recordsOf: (ids) => new Map(ids.map((id) => [id, copy(id)])),
    view: () => ({ ...state.view }),
    stroke: () => state.stroke && structuredClone(state.stroke),
  };
  return {
    source, records, state, stats,
    touch(...ids: string[]) { counter += 1; for (const id of ids) touched.add(id); },
    everything() { counter += 1; everything = true; },
  };
}

const rect = (left: number, extra: ObjectRecord = {}): ObjectRecord => ({ type: 'Rect', left, top: 0, width: 10, height: 10, fill: '#ff0000', ...extra });

function started(initial: Record<string, ObjectRecord> = { a: rect(0), b: rect(20) }) {
  const fake = fakeSource(initial);
  const builder = new AudienceSceneBuilder(fake.source);
  const first = builder.build(null, true, false);
  return { ...fake, builder, first };
}

describe('AudienceSceneBuilder', () => {
  it('starts with a baseline of every object, the view, the extras and no stroke or pointer', () => {
    const { first } = started();
    expect(first).toMatchObject({ revision: 1, reset: true, order: ['a', 'b'], extras: {}, stroke: null, pointer: null });
    expect(Object.keys(first!.objects!)).toEqual(['a', 'b']);
    expect(first!.view).toMatchObject({ width: 800, height: 600, background: 'paper' });
  });

  it('sends nothing when nothing changed', () => {
    const { builder } = started();
    expect(builder.build(null, false, false)).toBeNull();
  });

  it.each([
    ['a move travels as light', { left: 5, top: 7 }, { light: { a: { left: 5, top: 7 } } }],
    ['a colour change travels as light', { fill: null, stroke: '#00ff00' }, { light: { a: { fill: null, stroke: '#00ff00' } } }],
    ['a flip and opacity travel as light', { flipX: true, opacity: 0.5 }, { light: { a: { flipX: true, opacity: 0.5 } } }],
    ['a resize sends the whole record', { width: 99 }, { objects: { a: rect(0, { width: 99 }) } }],
    ['a light property of the wrong type sends the whole record', { left: '5' }, { objects: { a: rect(0, { left: '5' }) } }],
  ])('%s', (_name, change, expected) => {
    const { builder, records, touch } = started();
    records.set('a', { ...records.get('a')!, ...change });
    touch('a');
    expect(builder.build(null, false, false)).toEqual({ revision: 2, reset: false, ...expected });
  });

  it('a removed property sends the whole record', () => {
    const { builder, records, touch } = started();
    const { fill: _fill, ...rest } = records.get('a')!;
    records.set('a', rest);
    touch('a');
    expect(builder.build(null, false, false)?.objects).toEqual({ a: rest });
  });

  it('removing an object sends only the order; adding one sends its record and the order', () => {
    const { builder, records, touch } = started();
    records.delete('a');
    touch();
    expect(builder.build(null, false, false)).toEqual({ revision: 2, reset: false, order: ['b'] });
    records.set('c', rect(40));
    touch('c');
    expect(builder.build(null, false, false)).toEqual({ revision: 3, reset: false, objects: { c: rect(40) }, order: ['b', 'c'] });
  });

  it('an object removed and brought back after moves travels whole, and a baseline holds every latest record', () => {
    const { builder, records, touch } = started();
    for (let left = 1; left <= 3; left++) {
      records.set('a', rect(left));
      touch('a');
      expect(builder.build(null, false, false)).toEqual({ revision: left + 1, reset: false, light: { a: { left } } });
    }
    records.delete('a');
    touch();
    expect(builder.build(null, false, false)).toEqual({ revision: 5, reset: false, order: ['b'] });
    records.set('a', rect(3));
    touch('a');
    expect(builder.build(null, false, false)).toEqual({ revision: 6, reset: false, objects: { a: rect(3) }, order: ['b', 'a'] });
    records.set('b', rect(50));
    touch('b');
    builder.build(null, false, false);
    expect(builder.build(null, true, false)).toMatchObject({ reset: true, order: ['b', 'a'], objects: { b: rect(50), a: rect(3) } });
  });

  it('a new object the engine did not report is still sent', () => {
    const { builder, records, touch } = started();
    records.set('c', rect(40));
    touch();
    expect(builder.build(null, false, false)?.objects).toEqual({ c: rect(40) });
  });

  it('a change of stacking order alone sends the order', () => {
    const { builder, records, touch } = started();
    const a = records.get('a')!;
    records.delete('a');
    records.set('a', a);
    touch();
    expect(builder.build(null, false, false)).toEqual({ revision: 2, reset: false, order: ['b', 'a'] });
  });

  it('a change of the extras produces a baseline, not a delta', () => {
    const { builder, state, everything } = started();
    state.extras = { background: '#000000' };
    everything();
    const update = builder.build(null, false, false);
    expect(update).toMatchObject({ revision: 2, reset: true, extras: { background: '#000000' }, order: ['a', 'b'] });
  });

  it('a dragged group costs its own objects only, whatever the drawing’s size', () => {
    const initial: Record<string, ObjectRecord> = {};
    for (let i = 0; i < 2000; i++) initial[`o${i}`] = rect(i);
    const { builder, records, touch, stats } = started(initial);
    const group = Array.from({ length: 50 }, (_, i) => `o${i * 40}`);
    stats.serialized = 0;
    for (const id of group) records.set(id, { ...records.get(id)!, left: (records.get(id)!.left as number) + 3 });
    touch(...group);
    const update = builder.build(null, false, false)!;
    expect(stats.serialized).toBe(50);
    expect(Object.keys(update.light!)).toEqual(group);
    expect(update.objects).toBeUndefined();
    expect(update.order).toBeUndefined();
  });

  it('a view change alone sends the view', () => {
    const { builder, state } = started();
    state.view = { ...state.view, zoom: 2, x: -10 };
    expect(builder.build(null, false, false)).toEqual({ revision: 2, reset: false, view: state.view });
  });

  it('sends the pointer when the overlay drew a new state, and null when it went off', () => {
    const { builder } = started();
    const state: PointerState = { mode: 'laser', color: 'sky', pointer: { x: 1, y: 2 }, radius: 120, trail: [], now: 5 };
    expect(builder.build(state, false, false)).toEqual({ revision: 2, reset: false, pointer: state });
    expect(builder.build(state, false, false)).toBeNull();
    expect(builder.build(null, false, false)).toEqual({ revision: 3, reset: false, pointer: null });
  });

  describe('live strokes', () => {
    const stroke = (n: number, id = 4): LiveStroke => ({
      id, kind: 'pencil', color: '#112233', width: 5, seed: 77, points: Array.from({ length: n }, (_, i) => ({ x: i, y: 2 * i })),
    });

    it('sends the stroke once, then tails after the common prefix, then null when it ends', () => {
      const { builder, state } = started();
      state.stroke = stroke(2);
      expect(builder.build(null, false, false)).toEqual({ revision: 2, reset: false, stroke: stroke(2) });
      state.stroke = stroke(5);
      expect(builder.build(null, false, false)).toEqual({
        revision: 3, reset: false, strokeTail: { id: 4, from: 2, points: stroke(5).points.slice(2) },
      });
      expect(builder.build(null, false, false)).toBeNull();
      // A last point whose pressure changed is sent again from its index.
      state.stroke = stroke(5);
      state.stroke.points[4] = { ...state.stroke.points[4], pressure: 0.5 };
      expect(builder.build(null, false, false)?.strokeTail).toEqual({ id: 4, from: 4, points: [state.stroke.points[4]] });
      state.stroke = null;
      expect(builder.build(null, false, false)).toEqual({ revision: 5, reset: false, stroke: null });
      expect(builder.build(null, false, false)).toBeNull();
    });

    it('a new stroke id sends the whole stroke', () => {
      const { builder, state } = started();
      state.stroke = stroke(3);
      builder.build(null, false, false);
      state.stroke = stroke(1, 5);
      expect(builder.build(null, false, false)?.stroke).toEqual(stroke(1, 5));
    });

    it('a stroke without points is no stroke', () => {
      const { builder, state } = started();
      state.stroke = stroke(0);
      expect(builder.build(null, false, false)).toBeNull();
    });

    it('a baseline carries the live stroke and the pointer', () => {
      const { builder, state } = started();
      state.stroke = stroke(3);
      const pointer: PointerState = { mode: 'spotlight', color: 'sky', pointer: null, radius: 90, trail: [], now: 1 };
      const update = builder.build(pointer, true, false)!;
      expect(update).toMatchObject({ reset: true, stroke: stroke(3), pointer });
    });
  });

  describe('while paused', () => {
    it('collects nothing; resuming sends the changes made meanwhile as one delta', () => {
      const { builder, records, touch } = started();
      records.set('a', { ...records.get('a')!, left: 9 });
      touch('a');
      records.set('b', { ...records.get('b')!, top: 4 });
      touch('b');
      expect(builder.build(null, false, true)).toBeNull();
      expect(builder.build(null, false, false)).toEqual({ revision: 2, reset: false, light: { a: { left: 9 }, b: { top: 4 } } });
    });

    it('a baseline asked for while paused repeats the last collected state', () => {
      const { builder, records, touch, first } = started();
      records.set('a', { ...records.get('a')!, left: 9 });
      touch('a');
      const update = builder.build(null, true, true)!;
      expect(update.reset).toBe(true);
      expect(update.objects).toEqual(first!.objects);
    });
  });
});

describe('lightEntry', () => {
  it.each([
    ['equal records', { a: 1, left: 2 }, { a: 1, left: 2 }, {}],
    ['arrays equal by text', { path: [[1, 2]] }, { path: [[1, 2]] }, {}],
    ['a changed path', { path: [[1, 2]] }, { path: [[1, 3]] }, null],
    ['an added light property', { left: 1 }, { left: 1, angle: 30 }, { angle: 30 }],
  ])('%s', (_name, before, after, expected) => {
    expect(lightEntry(before, after)).toEqual(expected);
  });
});
