import { afterEach, describe, expect, it } from 'vitest';
import { Group, Rect, type FabricObject } from 'fabric';
import { mountHarness, type Harness } from '../../test-support/engine-harness';
import { engineSceneSource } from './engine-scene-source';

type Tagged = FabricObject & { driftpadId?: string };

const A = '11111111-1111-4111-8111-111111111111';
const B = '22222222-2222-4222-8222-222222222222';

let harness: Harness | null = null;
afterEach(() => {
  harness?.dispose();
  harness = null;
});

function setUp() {
  harness = mountHarness('select');
  const { engine } = harness;
  const rect = (id?: string) => {
    const object = new Rect({ left: 0, top: 0, width: 10, height: 10 }) as Tagged;
    if (id) object.driftpadId = id;
    return object;
  };
  const [a, b] = [rect(A), rect(B)];
  engine.canvas.add(a, b);
  const source = engineSceneSource(engine);
  source.changes(true);
  return { engine, source, rect, a, b };
}

describe('engineSceneSource order', () => {
  // Each case changes the drawing without a full change of the scene, as tools and drags do.
  const cases: { name: string; change(s: ReturnType<typeof setUp>): void; expected(s: ReturnType<typeof setUp>): string[] }[] = [
    { name: 'nothing changed', change: () => {}, expected: () => [A, B] },
    { name: 'an object added with a taken id gets its own', change: (s) => s.engine.canvas.add(s.rect(A)), expected: () => [A, B, 'fresh'] },
    { name: 'an object added with no id gets one', change: (s) => s.engine.canvas.add(s.rect()), expected: () => [A, B, 'fresh'] },
    { name: 'an id overwritten in place with a taken one is mended', change: (s) => { s.b.driftpadId = A; }, expected: () => [A, 'fresh'] },
    { name: 'an object taken out of the export leaves the order', change: (s) => { s.a.excludeFromExport = true; }, expected: () => [B] },
    { name: 'a restack with the same objects follows', change: (s) => s.engine.canvas.bringObjectToFront(s.a), expected: () => [B, A] },
    { name: 'a removed object leaves', change: (s) => s.engine.canvas.remove(s.a), expected: () => [B] },
  ];
  it.each(cases)('$name', (c) => {
    const s = setUp();
    expect(s.source.order()).toEqual([A, B]);
    c.change(s);
    const order = s.source.order();
    const expected = c.expected(s);
    expect(order).toHaveLength(expected.length);
    expect(new Set(order).size).toBe(order.length);
    expected.forEach((id, i) => {
      if (id === 'fresh') expect([A, B]).not.toContain(order[i]);
      else expect(order[i]).toBe(id);
    });
    // The ids the order names are the objects' own, and a second look answers the same.
    const live = s.engine.canvas.getObjects().filter((o) => !o.excludeFromExport) as Tagged[];
    expect(live.map((o) => o.driftpadId)).toEqual(order);
    expect(s.source.order()).toEqual(order);
  });

  it('a member added to a group without an identity, the list of objects unchanged, travels with one of its own', () => {
    const s = setUp();
    const group = new Group([s.rect(), s.rect()]) as Group & Tagged;
    s.engine.canvas.add(group);
    s.source.order();
    s.source.changes(false);
    group.add(s.rect());
    s.engine.sceneChanges.touch(group);
    const { records } = s.source.changes(false);
    const members = (records.get(group.driftpadId!)!.objects as { driftpadId?: string }[]).map((o) => o.driftpadId);
    expect(members).toHaveLength(3);
    expect(members.every((id) => typeof id === 'string' && id.length === 36)).toBe(true);
    expect(new Set(members).size).toBe(3);
  });

  it('keys the touched records by the mended ids', () => {
    const s = setUp();
    s.source.order();
    const copy = s.rect(A);
    s.engine.canvas.add(copy);
    const { records } = s.source.changes(false);
    expect(copy.driftpadId).not.toBe(A);
    expect(records.has(copy.driftpadId!)).toBe(true);
    for (const [id, record] of records) expect(record.driftpadId).toBe(id);
  });
});
