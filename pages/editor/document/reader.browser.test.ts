import { describe, expect, it, vi } from 'vitest';
import { Gradient, Path, Rect, StaticCanvas, Textbox, type FabricObject } from 'fabric';
import { readDrawingDocument, DocumentError, ReadCancelled } from './reader';
import { driftpadFields } from './properties';

const ID_A = '11111111-2222-4333-8444-555555555555';
const ID_B = '66666666-7777-4888-9999-aaaaaaaaaaaa';
const PNG_1PX = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

const rect = (extra: Record<string, unknown> = {}) => ({
  type: 'Rect', originX: 'left', originY: 'top', left: 10, top: 20, width: 30, height: 40,
  fill: '#ffffff', stroke: '#252c2a', strokeWidth: 2, driftpadId: ID_A, driftpadKind: 'shape', ...extra,
});
const v4 = (objects: unknown[], extra: Record<string, unknown> = {}) => ({
  version: 4, json: { version: '7.4.0', objects }, background: 'grid', ...extra,
});
const node = (second: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({
  type: 'Group', driftpadNode: 'rectangle', driftpadMindTopic: { parentId: null, order: 0 }, driftpadKind: 'shape',
  objects: [
    { type: 'Rect', width: 100, height: 50, fill: '#fff', stroke: '#000' },
    { type: 'Textbox', text: 'Step', width: 80, ...second },
  ],
  ...extra,
});
const connector = (end: Record<string, unknown>) => ({
  type: 'Path', path: [['M', 0, 0], ['L', 100, 0]], stroke: '#000', fill: '',
  driftpadKind: 'shape',
  driftpadConnection: { start: { x: 0, y: 0 }, end: { x: 100, y: 0, ...end }, arrow: true },
});

const gradient = (extra: Record<string, unknown>) => ({
  type: 'linear', coords: { x1: 0, y1: 0, x2: 30, y2: 0 }, colorStops: [{ offset: 0, color: '#fff' }, { offset: 1, color: '#000' }], ...extra,
});

interface FailureCase { name: string; doc: unknown; message: string }
const failures: FailureCase[] = [
  { name: 'array', doc: [], message: 'Invalid document' },
  { name: 'null', doc: null, message: 'Invalid document' },
  { name: 'version 5', doc: v4([], { version: 5 }), message: 'Unsupported document version' },
  { name: 'version 1 without strokes', doc: { version: 1, items: [] }, message: 'Unsupported document version' },
  { name: 'version 2 without items', doc: { version: 2, strokes: [] }, message: 'Unsupported document version' },
  { name: 'json without objects', doc: { version: 4, json: { version: '7.4.0' } }, message: 'Invalid canvas JSON' },
  { name: 'json a number', doc: { version: 3, json: 7 }, message: 'Invalid canvas JSON' },
  { name: 'json string holding an array', doc: { version: 3, json: '[]' }, message: 'Invalid canvas JSON' },
];

describe('readDrawingDocument: documents it refuses', () => {
  it.each(failures)('$name → $message', async ({ doc, message }) => {
    await expect(readDrawingDocument(doc)).rejects.toThrow(new DocumentError(message));
  });

  it('passes the JSON parser message through for a broken json string', async () => {
    await expect(readDrawingDocument({ version: 3, json: '{"objects": [' })).rejects.toThrow(/JSON|Unexpected|Expected/);
  });

  it('refuses 10,001 records before reviving any', async () => {
    // Records that would throw if revival were attempted: an unknown class.
    let touched = 0;
    const poisoned = Array.from({ length: 10_001 }, () => ({ get type() { touched += 1; return 'Rect'; } }));
    await expect(readDrawingDocument(v4(poisoned))).rejects.toThrow('Document too large');
    expect(touched).toBe(0);
  });

  const words = (length: number) => 'lorem ipsum dolor sit amet '.repeat(Math.ceil(length / 27)).slice(0, length);
  const text = (value: string, type = 'Textbox') => ({ type, text: value, width: 300, fontSize: 16 });
  it.each([
    ['one text of 1,048,577 characters', () => [text(words(1_048_577), 'IText')]],
    ['one text of 200,001 lines', () => [text('x\n'.repeat(200_000), 'IText')]],
    ['too much text inside a group', () => [{ type: 'Group', objects: [text(words(1_048_577))] }]],
  ])('refuses %s as too large before laying any of it out', async (_name, records) => {
    let laidOut = 0;
    const objects = records().map((record) => ({ ...record, get width() { laidOut += 1; return 300; } }));
    await expect(readDrawingDocument(v4(objects))).rejects.toThrow(new DocumentError('Document too large'));
    expect(laidOut).toBe(0);
  });

  it.each([
    ['9,000 text boxes of 1,500 characters', () => Array.from({ length: 9_000 }, () => text(words(1_500)))],
    ['one text box of 1 MB', () => [text(words(1_000_000))]],
    ['one text of 100,000 lines', () => [text('line\n'.repeat(100_000), 'IText')]],
    ['texts at both limits', () => [text('x\n'.repeat(199_999) + 'x', 'IText'), text(words(1_048_576))]],
  ])('reads %s whole', async (_name, make) => {
    const records = make();
    const result = await readDrawingDocument(v4(records));
    expect(result).toMatchObject({ partial: false, skipped: 0 });
    expect(result.objects.map((object) => (object as unknown as { text: string }).text)).toEqual(records.map((r) => r.text));
  }, 120_000);

  it('reports a drawing it cannot lay out within its time as too large, and lets go of what it revived', async () => {
    let now = 0;
    const clock = vi.spyOn(performance, 'now').mockImplementation(() => (now += 50));
    const disposed = vi.spyOn(Textbox.prototype, 'dispose');
    try {
      await expect(readDrawingDocument(v4(Array.from({ length: 40 }, () => text(words(100)))), undefined, { workLimitMs: 500 }))
        .rejects.toThrow(new DocumentError('Document too large'));
      await vi.waitFor(() => expect(disposed.mock.calls.length).toBeGreaterThan(0));
    } finally {
      clock.mockRestore();
      disposed.mockRestore();
    }
  });

  it('stops at its next slice when cancelled', async () => {
    const cancel = new AbortController();
    const read = readDrawingDocument(v4(Array.from({ length: 3_000 }, () => text(words(1_500)))), undefined, { signal: cancel.signal });
    setTimeout(() => cancel.abort(), 0);
    await expect(read).rejects.toBeInstanceOf(ReadCancelled);
  });

  it('hands the event loop back while it lays out many texts', async () => {
    // Every record looks slow on this clock, so each one ends a slice.
    let now = 0;
    const clock = vi.spyOn(performance, 'now').mockImplementation(() => (now += 50));
    let ticks = 0;
    setTimeout(() => { ticks += 1; }, 0);
    try {
      const result = await readDrawingDocument(v4(Array.from({ length: 20 }, () => text(words(100)))));
      expect(result.objects).toHaveLength(20);
    } finally {
      clock.mockRestore();
    }
    expect(ticks).toBe(1);
  });

  it('reads exactly 10,000 records', async () => {
    const records = Array.from({ length: 10_000 }, () => ({ type: 'Rect', width: 1, height: 1 }));
    const result = await readDrawingDocument(v4(records));
    expect(result.objects).toHaveLength(10_000);
    expect(result.partial).toBe(false);
  });
});

interface ReadCase {
  name: string;
  doc: unknown;
  partial: boolean;
  skipped?: number;
  check?: (objects: FabricObject[], result: Awaited<ReturnType<typeof readDrawingDocument>>) => void;
}

const reads: ReadCase[] = [
  { name: 'version 4, json object', doc: v4([rect()]), partial: false, check: ([r]) => expect(r.left).toBe(10) },
  { name: 'version 3, json string', doc: { version: 3, json: JSON.stringify({ objects: [rect()] }) }, partial: false,
    check: ([r], res) => { expect(r.width).toBe(30); expect(res.background).toBe('paper'); } },
  { name: 'left given as the string "12.5"', doc: v4([rect({ left: '12.5' })]), partial: true,
    check: ([r]) => expect(r.left).toBe(12.5) },
  { name: 'left given as a blank string', doc: v4([rect({ left: ' ' }), rect({ driftpadId: ID_B })]), partial: true, skipped: 1 },
  { name: 'null left and scale read as their defaults', doc: v4([rect({ left: null, scaleX: null })]), partial: true,
    check: ([r]) => expect([r.left, r.scaleX]).toEqual([0, 1]) },
  { name: 'null top in a group child', doc: v4([{ type: 'Group', objects: [rect({ top: null })] }]), partial: true },
  { name: 'width given as an object', doc: v4([rect({ width: {} })]), partial: true, skipped: 1 },
  { name: 'background "lined" becomes "paper"', doc: v4([], { background: 'lined' }), partial: false,
    check: (_o, res) => expect(res.background).toBe('paper') },
  { name: 'background "cross" becomes "engineering"', doc: v4([], { background: 'cross' }), partial: false,
    check: (_o, res) => expect(res.background).toBe('engineering') },
  { name: 'older paper "manuscript" is kept', doc: v4([], { background: 'manuscript' }), partial: false,
    check: (_o, res) => expect(res.background).toBe('manuscript') },
  { name: 'unknown paper', doc: v4([], { background: 'marble' }), partial: true,
    check: (_o, res) => expect(res.background).toBe('paper') },
  { name: 'absent background, legacy', doc: { version: 2, items: [] }, partial: false,
    check: (_o, res) => { expect(res.background).toBe('white'); expect(res.migrated).toBe(true); } },
  { name: 'viewport zoom 0.005', doc: v4([], { viewport: { zoom: 0.005, x: 0, y: 0 } }), partial: true,
    check: (_o, res) => expect(res.viewport).toBeUndefined() },
  { name: 'viewport zoom 150', doc: v4([], { viewport: { zoom: 150, x: 0, y: 0 } }), partial: true },
  { name: 'viewport zoom 50 is kept', doc: v4([], { viewport: { zoom: 50, x: 3, y: -4 } }), partial: false,
    check: (_o, res) => expect(res.viewport).toEqual({ zoom: 50, x: 3, y: -4 }) },
  { name: 'viewport with a string x', doc: v4([], { viewport: { zoom: 1, x: '0', y: 0 } }), partial: true },
  { name: 'duplicate identities: the second is renewed', doc: v4([rect(), rect({ left: 99 })]), partial: false,
    check: ([a, b]) => {
      expect(driftpadFields(a).driftpadId).toBe(ID_A);
      expect(driftpadFields(b).driftpadId).not.toBe(ID_A);
      expect(driftpadFields(b).driftpadId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    } },
  { name: 'node whose second child is not a Textbox', doc: v4([node({ type: 'IText' })]), partial: true,
    check: ([g]) => {
      expect(driftpadFields(g).driftpadNode).toBeUndefined();
      expect(driftpadFields(g).driftpadMindTopic).toBeUndefined();
    } },
  { name: 'node with a Textbox label keeps node and topic', doc: v4([node({})]), partial: false,
    check: ([g]) => {
      expect(driftpadFields(g).driftpadNode).toBe('rectangle');
      expect(driftpadFields(g).driftpadMindTopic).toEqual({ parentId: null, order: 0 });
    } },
  { name: 'mind topic with a negative order', doc: v4([node({}, { driftpadMindTopic: { parentId: null, order: -1 } })]), partial: true,
    check: ([g]) => expect(driftpadFields(g).driftpadMindTopic).toBeUndefined() },
  { name: 'connector end anchor 4 loses its binding', doc: v4([connector({ nodeId: ID_B, anchor: 4 })]), partial: true,
    check: ([p]) => expect(driftpadFields(p).driftpadConnection!.end).toEqual({ x: 100, y: 0 }) },
  { name: 'connector end anchor 3 stays bound', doc: v4([connector({ nodeId: ID_B, anchor: 3 })]), partial: false,
    check: ([p]) => expect(driftpadFields(p).driftpadConnection!.end).toEqual({ x: 100, y: 0, nodeId: ID_B, anchor: 3 }) },
  { name: 'connection on a Rect is removed', doc: v4([rect({ driftpadConnection: { start: { x: 0, y: 0 }, end: { x: 1, y: 1 } } })]), partial: true,
    check: ([r]) => expect(driftpadFields(r).driftpadConnection).toBeUndefined() },
  { name: 'connection with a string arrow and 3-point geometry', doc: v4([{ ...connector({}), driftpadConnection: {
    start: { x: 0, y: 0 }, end: { x: 1, y: 1 }, arrow: 'yes', geometry: [{ x: 0, y: 0 }, { x: 1, y: 1 }, { x: 2, y: 2 }], title: 7 } }]),
  partial: true, check: ([p]) => expect(driftpadFields(p).driftpadConnection).toEqual({ start: { x: 0, y: 0 }, end: { x: 1, y: 1 }, arrow: false }) },
  { name: 'connection label that is not a string', doc: v4([{ type: 'Textbox', text: 'x', driftpadConnectionLabel: 5 }]), partial: true,
    check: ([t]) => expect(driftpadFields(t).driftpadConnectionLabel).toBeUndefined() },
  { name: 'record with a "__proto__" key', doc: v4([JSON.parse('{"type":"Rect","__proto__":{"x":1}}'), rect()]), partial: true, skipped: 1 },
  { name: 'record nested deeper than 40 levels', doc: v4([rect({ deep: nest(45) })]), partial: true, skipped: 1 },
  { name: 'record with an infinite number', doc: v4([rect({ angle: Number.POSITIVE_INFINITY })]), partial: true, skipped: 1 },
  { name: 'record without a type', doc: v4([{ left: 1 }, rect()]), partial: true, skipped: 1 },
  { name: 'record of an unknown class', doc: v4([{ type: 'Sparkle' }]), partial: true, skipped: 1 },
  { name: 'record that is a number', doc: v4([3]), partial: true, skipped: 1 },
  { name: 'image that cannot load', doc: v4([{ type: 'Image', src: 'data:image/png;base64,AAAA' }]), partial: true, skipped: 1 },
  { name: 'image that loads', doc: v4([{ type: 'Image', src: PNG_1PX, driftpadKind: 'image' }]), partial: false },
  { name: 'text without origin is centred on left/top', doc: v4([{ type: 'IText', text: 'Hello', left: 200, top: 100, fontSize: 20 }]),
    partial: false, check: ([t]) => {
      const centre = t.getCenterPoint();
      expect(centre.x).toBeCloseTo(200, 6);
      expect(centre.y).toBeCloseTo(100, 6);
    } },
  { name: 'sample-style sparse record reads with defaults', doc: v4([{ type: 'Rect', left: 0, top: 0, width: 10, height: 10, fill: '#eee' }]),
    partial: false, check: ([r]) => {
      expect(r.originX).toBe('center');
      expect(r.strokeWidth).toBe(1);
      expect(r.opacity).toBe(1);
      expect(r.globalCompositeOperation).toBe('source-over');
    } },
  { name: 'unrevivable canvas background image', doc: v4([], { json: { objects: [], backgroundImage: { type: 'Sparkle' } } }), partial: true,
    check: (_o, res) => expect(res.extras).toEqual({}) },
  { name: 'canvas clip shape of an unknown class', doc: v4([], { json: { objects: [], clipPath: { type: 'Foo' } } }), partial: true,
    check: (_o, res) => expect(res.extras).toEqual({}) },
  { name: 'canvas clip shape that is a pattern', doc: v4([], { json: { objects: [], clipPath: { type: 'Pattern', source: PNG_1PX } } }),
    partial: true, check: (_o, res) => expect(res.extras).toEqual({}) },
  { name: 'canvas clip shape with a null size', doc: v4([], { json: { objects: [], clipPath: { type: 'Rect', width: null } } }),
    partial: true, check: (_o, res) => expect(res.extras).toEqual({}) },
  { name: 'canvas background that is a shape', doc: v4([], { json: { objects: [], background: { type: 'Rect' } } }), partial: true },
  { name: 'canvas background gradient is kept', doc: v4([], { json: { objects: [], background: {
    type: 'linear', coords: { x1: 0, y1: 0, x2: 1, y2: 0 }, colorStops: [{ offset: 0, color: '#fff' }] } } }), partial: false,
  check: (_o, res) => expect(res.extras.background).toBeInstanceOf(Gradient) },
  { name: 'a dash pattern that is not a list draws solid', doc: v4([rect({ strokeDashArray: 5 })]), partial: true,
    check: ([r]) => expect([r.strokeDashArray, r.toObject().strokeDashArray]).toEqual([null, null]) },
  { name: 'canvas background gradient with a stop past the end', partial: true, check: (_o, res) => expect(res.extras).toEqual({}),
    doc: v4([], { json: { objects: [], background: gradient({ colorStops: [{ offset: -1, color: '#fff' }] }) } }) },
  { name: 'canvas background colour is an extra', doc: v4([], { json: { objects: [], background: '#abcdef' } }), partial: false,
    check: (_o, res) => expect(res.extras.background).toBe('#abcdef') },
];

// Records the object library accepts but the canvas cannot take: each one is
// dropped, whatever stage it would have failed at.
const unplaceable: { name: string; record: unknown }[] = [
  { name: 'a pattern in an object\'s place', record: { type: 'Pattern', source: PNG_1PX, repeat: 'repeat' } },
  { name: 'a gradient in an object\'s place', record: { type: 'Gradient', colorStops: [] } },
  { name: 'a shadow in an object\'s place', record: { type: 'shadow' } },
  { name: 'a filter in an object\'s place', record: { type: 'Brightness' } },
  { name: 'the library\'s layout class', record: { type: 'layoutManager' } },
  { name: 'a selection', record: { type: 'ActiveSelection', objects: [rect()] } },
  { name: 'a clip shape of an unknown class', record: rect({ clipPath: { type: 'Foo' } }) },
  { name: 'a clip shape that is a pattern', record: rect({ clipPath: { type: 'Pattern', source: PNG_1PX } }) },
  { name: 'a clip shape that is text', record: rect({ clipPath: 'circle' }) },
  { name: 'a shape as fill', record: rect({ fill: { type: 'Rect', width: 5 } }) },
  { name: 'a plain record as fill', record: rect({ fill: { color: 'red' } }) },
  { name: 'a shape as shadow', record: rect({ shadow: { type: 'Rect' } }) },
  { name: 'a shape under another field', record: rect({ extra: { type: 'Circle', radius: 5 } }) },
  { name: 'a group whose child is a pattern', record: { type: 'Group', objects: [rect(), { type: 'Pattern', source: PNG_1PX }] } },
  { name: 'a group whose objects are not a list', record: { type: 'Group', objects: { 0: rect() } } },
  { name: 'an image filter that is a shape', record: { type: 'Image', src: PNG_1PX, filters: [{ type: 'Rect' }] } },
  { name: 'a size that overflows once scaled', record: rect({ width: 1e308, scaleX: 1e308 }) },
  { name: 'text that is a number', record: { type: 'IText', text: 7 } },
  // The library keeps these, then throws on every save or every frame.
  { name: 'a polygon whose points are blank text', record: { type: 'Polygon', points: '' } },
  { name: 'a circle of negative radius', record: { type: 'Circle', radius: -1 } },
  { name: 'an ellipse of negative radius', record: { type: 'Ellipse', rx: 4, ry: -1 } },
  { name: 'a gradient stop past the end', record: rect({ fill: gradient({ colorStops: [{ offset: 2, color: '#fff' }] }) }) },
  { name: 'a gradient stop of no colour', record: rect({ fill: gradient({ colorStops: [{ offset: 0, color: 'abc' }] }) }) },
  { name: 'gradient stops that are not a list', record: rect({ stroke: gradient({ colorStops: '' }) }) },
  { name: 'a gradient coordinate given as text', record: rect({ fill: gradient({ coords: { x1: '0', y1: 0, x2: 1, y2: 0 } }) }) },
  { name: 'a radial gradient of negative radius', record: rect({ fill: gradient({ type: 'radial', coords: { x1: 0, y1: 0, x2: 0, y2: 0, r1: 0, r2: -1 } }) }) },
  { name: 'a gradient transform that is not a matrix', record: rect({ fill: gradient({ gradientTransform: true }) }) },
];

function nest(depth: number): unknown {
  let value: unknown = 1;
  for (let i = 0; i < depth; i++) value = { a: value };
  return value;
}

describe('readDrawingDocument: records and sanitising', () => {
  it.each(reads)('$name', async ({ doc, partial, skipped = 0, check }) => {
    const result = await readDrawingDocument(doc);
    expect(result.partial).toBe(partial);
    expect(result.skipped).toBe(skipped);
    check?.(result.objects, result);
  });

  it.each(unplaceable)('drops $name and reads the rest', async ({ record }) => {
    const result = await readDrawingDocument(v4([record, rect({ driftpadId: ID_B })]));
    expect(result).toMatchObject({ partial: true, skipped: 1 });
    expect(result.objects).toHaveLength(1);
    expect(result.objects[0]).toBeInstanceOf(Rect);
  });

  it('drops a record with a cycle', async () => {
    const cyclic: Record<string, unknown> = { type: 'Rect' };
    cyclic.self = cyclic;
    const result = await readDrawingDocument(v4([cyclic, rect()]));
    expect(result).toMatchObject({ partial: true, skipped: 1 });
    expect(result.objects).toHaveLength(1);
  });

  it('abandons images still loading when the time limit fires', async () => {
    const never = 'http://127.0.0.1:9/never.png';
    const started = performance.now();
    const result = await readDrawingDocument(v4([{ type: 'Image', src: never }, rect()]), 50);
    expect(result).toMatchObject({ partial: true, skipped: 1 });
    expect(performance.now() - started).toBeLessThan(5_000);
  });
});

describe('readDrawingDocument: legacy documents', () => {
  const pathOf = (o: FabricObject) => (o as Path).path.map((c) => [...c]);

  it('converts a version 1 stroke: Q midpoints, closing L, width from the last pressure', async () => {
    const doc = { version: 1, strokes: [
      { id: 'not-a-uuid', points: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }], width: 4, color: '#ff0000' },
      { id: ID_B, points: [{ x: 0, y: 0, pressure: 1 }], width: 10, color: '#00ff00' },
    ] };
    const result = await readDrawingDocument(doc);
    expect(result).toMatchObject({ partial: false, migrated: true, skipped: 0, background: 'white' });
    const [first, second] = result.objects;
    expect(pathOf(first)).toEqual([['M', 0, 0], ['Q', 0, 0, 5, 0], ['Q', 10, 0, 10, 5], ['L', 10, 10]]);
    expect(first.strokeWidth).toBe(4); // no pressure: × (0.8 + 0.4 × 0.5)
    expect(first.stroke).toBe('#ff0000');
    expect(driftpadFields(first).driftpadId).toMatch(/^[0-9a-f-]{36}$/);
    expect(second.strokeWidth).toBeCloseTo(12, 10); // × 1.2
    expect(driftpadFields(second).driftpadId).toBe(ID_B);
    expect(driftpadFields(second).driftpadBaseWidth).toBeCloseTo(12, 10);
  });

  it('converts version 2 items: eraser ×1.8, rectangle corner, star vertices, bad items dropped', async () => {
    const doc = { version: 2, items: [
      { kind: 'stroke', tool: 'eraser', points: [{ x: 0, y: 0 }, { x: 5, y: 5 }], width: 10, color: '#000' },
      { kind: 'stroke', points: [{ x: 0, y: 0 }], width: 10, color: '#000' },
      { kind: 'shape', shape: 'rectangle', start: { x: 50, y: 40 }, end: { x: 10, y: 20 }, width: 4, color: '#123456' },
      { kind: 'shape', shape: 'star', start: { x: 0, y: 0 }, end: { x: 100, y: 50 }, width: 2, color: '#123456' },
      { kind: 'shape', shape: 'heart', start: { x: 0, y: 0 }, end: { x: 1, y: 1 }, width: 2 },
      { kind: 'stroke', points: [], width: 2 },
      { kind: 'sticker' },
    ] };
    const result = await readDrawingDocument(doc);
    expect(result).toMatchObject({ partial: true, migrated: true, skipped: 3 });
    const [eraser, plain, box, star] = result.objects;
    expect(eraser.strokeWidth).toBe(18);
    expect(eraser.globalCompositeOperation).toBe('destination-out');
    expect(pathOf(eraser)).toEqual([['M', 0, 0], ['Q', 0, 0, 2.5, 2.5]]);
    expect(plain.strokeWidth).toBe(10);
    expect(box.type).toBe('rect');
    expect([box.left, box.top, box.width, box.height]).toEqual([8, 18, 40, 20]);
    const points = (star as unknown as { points: { x: number; y: number }[] }).points;
    expect(points).toHaveLength(10);
    expect(points[0].x).toBeCloseTo(50, 9);
    expect(points[0].y).toBeCloseTo(-25, 9);
    expect(Math.hypot(points[1].x - 50, points[1].y - 25)).toBeCloseTo(50 * 0.46, 9);
  });

  it('scales a version 2 image to its stored size', async () => {
    const doc = { version: 2, items: [{ kind: 'image', src: PNG_1PX, x: 5, y: 6, width: 40, height: 20 }] };
    const [image] = (await readDrawingDocument(doc)).objects;
    expect(image.getBoundingRect()).toMatchObject({ left: 5, top: 6, width: 40, height: 20 });
  });
});

describe('serialising what was read', () => {
  it('writes a version 3 string-json document back as an object with 4-digit geometry', async () => {
    const result = await readDrawingDocument({ version: 3, json: JSON.stringify({ objects: [rect({ left: 1.234567 })] }) });
    const canvas = new StaticCanvas(undefined, { renderOnAddRemove: false });
    canvas.add(...result.objects);
    const [record] = (canvas.toObject() as { objects: Record<string, unknown>[] }).objects;
    expect(record.left).toBe(1.2346);
    expect(Object.keys(record).slice(0, 4)).toEqual(['rx', 'ry', 'driftpadId', 'driftpadKind']);
    expect(Object.keys(record).slice(4, 6)).toEqual(['type', 'version']);
    void canvas.dispose();
  });
});
