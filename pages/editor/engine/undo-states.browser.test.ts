import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ActiveSelection, Ellipse, Path, Point, Polygon, Rect, Textbox, type FabricObject } from 'fabric';
import { CanvasEngine } from './canvas-engine';
import { CanvasStateReader, type CanvasState } from './canvas-state';
import { grainSequence } from './texture-tiles';
import { setColor, setWidth } from '../tools/index';
import { mountHarness, type Harness } from '../../test-support/engine-harness';
import { setShapeTitle } from '../diagrams/flow-ops';
import { isConnector, isConnectorLabel, isNode, type Connector } from '../diagrams/model';
import { driftpadFields } from '../document/properties';
import { objectKind } from '../document/kind';

// Undo keeps the records of unchanged objects shared between states and turns
// the canvas into the earlier state by re-creating only what differs. Each
// undo and redo here must leave exactly what rebuilding the whole canvas from
// the same state gives, after random runs of the editor's own edits on the
// sample drawing (strokes, images, texts, nodes, connectors with labels, a
// mind map, a magnet).

const sampleUrl = new URL('../templates/sample.quillmark', import.meta.url).href;
let sample: unknown;

const mounted: Harness[] = [];

function mount(): CanvasEngine {
  const harness = mountHarness('select');
  mounted.push(harness);
  return harness.engine;
}

beforeEach(async () => {
  sample ??= await (await fetch(sampleUrl)).json();
});
afterEach(() => {
  for (const harness of mounted.splice(0)) harness.dispose();
});

const serialized = (engine: CanvasEngine) => JSON.stringify(engine.serializeCanvas());

/** Where two canvas texts differ, briefly: '' when they are the same. */
function difference(actual: string, expected: string): string {
  if (actual === expected) return '';
  const a = JSON.parse(actual) as { objects: Record<string, unknown>[] };
  const b = JSON.parse(expected) as { objects: Record<string, unknown>[] };
  const idsA = a.objects.map((o) => o.driftpadId);
  const idsB = b.objects.map((o) => o.driftpadId);
  if (JSON.stringify(idsA) !== JSON.stringify(idsB)) return `objects ${JSON.stringify(idsA)} instead of ${JSON.stringify(idsB)}`;
  const lines: string[] = [];
  a.objects.forEach((o, i) => {
    const e = b.objects[i];
    for (const key of new Set([...Object.keys(o), ...Object.keys(e)])) {
      const [x, y] = [JSON.stringify(o[key]), JSON.stringify(e[key])];
      if (x !== y) lines.push(`#${i} ${String(o.type)} ${String(o.driftpadKind)} ${key}: ${x?.slice(0, 160)} instead of ${y?.slice(0, 160)}`);
    }
  });
  const { objects: _a, ...restA } = a;
  const { objects: _b, ...restB } = b;
  if (JSON.stringify(restA) !== JSON.stringify(restB)) lines.push(`extras ${JSON.stringify(restA)} instead of ${JSON.stringify(restB)}`);
  return lines.join('\n') || 'key order differs';
}

/** The old way, as the reference: the whole canvas read back from the state's text. */
async function rebuilt(reference: CanvasEngine, engine: CanvasEngine, state: string): Promise<string> {
  reference.setAppearance(engine.appearance);
  await reference.replaceDocument({ version: 4, json: JSON.parse(state), background: engine.background });
  reference.commit();
  return serialized(reference);
}

type Random = () => number;
interface Run { engine: CanvasEngine; random: Random; step: number }

const pick = <T>(random: Random, items: T[]): T | undefined => items[Math.floor(random() * items.length)];
const editable = (engine: CanvasEngine) => engine.canvas.getObjects().filter((o) => !isConnectorLabel(o));
function some(run: Run, most: number): FabricObject[] {
  const pool = [...editable(run.engine)];
  const chosen: FabricObject[] = [];
  const count = 1 + Math.floor(run.random() * most);
  while (chosen.length < count && pool.length > 0) chosen.push(pool.splice(Math.floor(run.random() * pool.length), 1)[0]);
  return chosen;
}
function edit(engine: CanvasEngine, change: () => void): void {
  engine.snapshot();
  change();
  engine.commit();
}
function stroke(run: Run): Path {
  const x = 50 + run.random() * 600;
  const y = 50 + run.random() * 400;
  const d = ['M', x, y].join(' ') + Array.from({ length: 12 }, (_, i) => ` Q ${x + i * 6} ${y + run.random() * 20} ${x + i * 6 + 3} ${y + 5}`).join('');
  return new Path(d, { fill: null, stroke: '#4d735c', strokeWidth: 4, strokeLineCap: 'round', driftpadKind: 'stroke' } as never);
}

/** The edits, each as the editor makes it. */
const EDITS: [string, (run: Run) => void | Promise<void>][] = [
  ['add a rectangle', ({ engine, random, step }) => edit(engine, () => engine.canvas.add(new Rect({
    left: random() * 700, top: random() * 500, width: 30 + step, height: 20, fill: '', stroke: '#8a5a44', strokeWidth: 2, driftpadKind: 'shape',
  } as never)))],
  ['draw a stroke', (run) => run.engine.append([stroke(run)])],
  ['add a text', ({ engine, random, step }) => edit(engine, () => engine.canvas.add(new Textbox(`note ${step}`, {
    left: random() * 700, top: random() * 500, width: 160, fontSize: 18, fill: '#252c2a', driftpadKind: 'text',
  } as never)))],
  ['move one object', (run) => {
    const object = pick(run.random, editable(run.engine));
    if (!object) return;
    edit(run.engine, () => {
      object.set({ left: object.left + 17 + run.random(), top: object.top - 9 - run.random() });
      object.setCoords();
    });
  }],
  ['move one object by its centre', (run) => {
    // The library writes left and top directly here, without its setter.
    const object = pick(run.random, editable(run.engine));
    if (!object) return;
    edit(run.engine, () => {
      const centre = object.getCenterPoint();
      object.setPositionByOrigin(new Point(centre.x - 23, centre.y + 11), 'center', 'center');
      object.setCoords();
    });
  }],
  ['move a multiple selection and keep it selected', (run) => {
    const objects = some(run, 4);
    if (objects.length < 2) return;
    run.engine.select(objects);
    const selection = run.engine.canvas.getActiveObject() as ActiveSelection;
    edit(run.engine, () => {
      selection.set({ left: selection.left + 31, top: selection.top + 7 });
      selection.setCoords();
    });
  }],
  ['recolour', (run) => {
    run.engine.select(some(run, 3));
    setColor(run.engine, pick(run.random, ['#d1453b', '#2f6fd0', '#1f8a5b'])!);
  }],
  ['change the width', (run) => {
    run.engine.select(some(run, 2));
    setWidth(run.engine, 2 + Math.floor(run.random() * 12));
  }],
  ['reorder', (run) => {
    run.engine.select(some(run, 3));
    run.engine.reorderSelection(pick(run.random, ['front', 'back', 'forward', 'backward'] as const)!);
  }],
  ['delete', (run) => {
    run.engine.select(some(run, 2));
    run.engine.delete();
  }],
  ['type into a text', (run) => {
    const text = pick(run.random, run.engine.canvas.getObjects().filter((o) => objectKind(o as never) === 'text' && !isConnectorLabel(o))) as Textbox | undefined;
    if (!text) return;
    // As typing does: the text written directly, then laid out again.
    edit(run.engine, () => {
      text.text = `${text.text} typed ${run.step}`;
      text.initDimensions();
      text.setCoords();
    });
  }],
  ['retitle a node', (run) => {
    const node = pick(run.random, run.engine.canvas.getObjects().filter(isNode));
    if (!node) return;
    run.engine.select([node]);
    setShapeTitle(run.engine, `Step ${run.step}`);
  }],
  ['move a node with its connectors', (run) => {
    const node = pick(run.random, run.engine.canvas.getObjects().filter(isNode));
    if (!node) return;
    edit(run.engine, () => {
      node.set({ left: node.left + 40 + run.random(), top: node.top + 25 + run.random() });
      node.setCoords();
    });
  }],
  ['duplicate', async (run) => {
    run.engine.select(some(run, 2));
    await run.engine.duplicate();
  }],
  ['switch the appearance', (run) => {
    // Not an edit: colours re-derived in place, seen by the next state taken.
    run.engine.setAppearance(run.engine.appearance === 'light' ? 'dark' : 'light');
  }],
];

async function randomRun(seed: number, steps: number): Promise<{ undos: number; redos: number; kept: number }> {
  const engine = mount();
  const reference = mount();
  await engine.replaceDocument(sample);
  const random = grainSequence(seed);
  const run: Run = { engine, random, step: 0 };
  // What the old history kept: the whole canvas's text before each edit.
  let undoTexts: string[] = [];
  let redoTexts: string[] = [];
  let undos = 0;
  let redos = 0;
  for (let step = 0; step < steps; step++) {
    run.step = step;
    const roll = random();
    const before = serialized(engine);
    const [undoDepth, redoDepth] = [engine.undoDepth, engine.redoDepth];
    // Undo often; redo, when there is something to redo, as often.
    if (roll < 0.2 || (redoDepth > 0 && roll < 0.4)) {
      const redo = roll >= 0.2;
      const label = `seed ${seed} step ${step}: ${redo ? 'redo' : 'undo'}`;
      if (redo) await engine.redo(); else await engine.undo();
      const moved = redo ? engine.redoDepth < redoDepth : engine.undoDepth < undoDepth;
      if (!moved) {
        expect(difference(serialized(engine), before), label).toBe('');
        continue;
      }
      const expected = (redo ? redoTexts : undoTexts).pop()!;
      (redo ? undoTexts : redoTexts).push(before);
      expect(difference(serialized(engine), await rebuilt(reference, engine, expected)), label).toBe('');
      if (redo) redos += 1; else undos += 1;
      continue;
    }
    const [name, change] = EDITS[Math.floor(random() * EDITS.length)];
    engine.canvas.discardActiveObject();
    await change(run);
    if (engine.undoDepth > undoDepth) undoTexts.push(before);
    else expect([`${name}`, engine.undoDepth], `seed ${seed} step ${step}`).toEqual([name, undoDepth]);
    if (engine.redoDepth === 0) redoTexts = [];
    expect([name, engine.undoDepth, engine.redoDepth]).toEqual([name, undoTexts.length, redoTexts.length]);
    // The saved text is put together from the same records: it must be what writing the drawing gives.
    const stamp = (text: string) => text.replace(/"updatedAt":\d+/, '"updatedAt":0');
    expect(stamp(engine.documentText({ documentId: 'd' })), `seed ${seed} step ${step}: ${name}`)
      .toBe(stamp(JSON.stringify({ ...engine.documentSnapshot(), documentId: 'd' })));
    undoTexts = undoTexts.slice(-100);
  }
  return { undos, redos, kept: engine.canvas.getObjects().length };
}

describe('undo states shared between steps', () => {
  it.each([1, 2, 3, 4])('seed %i: every undo and redo gives what rebuilding the whole canvas gives', async (seed) => {
    const { undos, redos } = await randomRun(seed, 60);
    // The run must have exercised both directions.
    expect(undos).toBeGreaterThan(3);
    expect(redos).toBeGreaterThan(0);
  }, 120_000);
});

describe('states read from the live canvas', () => {
  const find = (engine: CanvasEngine, test: (o: FabricObject) => boolean) => engine.canvas.getObjects().find(test)!;
  const text = (engine: CanvasEngine) => find(engine, (o) => o instanceof Textbox && !isConnectorLabel(o)) as Textbox;
  const node = (engine: CanvasEngine) => find(engine, isNode);
  const changedEntries = (a: CanvasState, b: CanvasState) => b.objects.flatMap((entry, i) => (entry === a.objects[i] ? [] : [i]));

  // Each change reaches one object's record, by the setter or around it.
  it.each<[string, (engine: CanvasEngine) => FabricObject]>([
    ['a property set', (engine) => { const o = find(engine, (x) => x instanceof Rect); o.set('opacity', 0.5); return o; }],
    ['a position set by origin', (engine) => {
      const o = find(engine, (x) => x instanceof Ellipse);
      o.setPositionByOrigin(new Point(10, 20), 'left', 'top');
      return o;
    }],
    ['text written directly', (engine) => { const t = text(engine); t.text += '!'; t.initDimensions(); return t; }],
    ['character styles changed in place', (engine) => { const t = text(engine); t.styles = t.styles ?? {}; (t.styles as Record<number, unknown>)[0] = { 0: { fill: '#ff0000' } }; return t; }],
    ['a connector route rewritten in place', (engine) => {
      const c = find(engine, isConnector) as Connector;
      c.driftpadConnection.route = [{ x: 1, y: 2 }, { x: 3, y: 4 }];
      return c;
    }],
    ['a program field written directly', (engine) => { const o = find(engine, (x) => x instanceof Polygon); driftpadFields(o).driftpadColorToken = 'coral'; return o; }],
    ['a node label changed inside its group', (engine) => {
      const n = node(engine) as FabricObject & { _objects: FabricObject[] };
      const label = n._objects.find((o) => o instanceof Textbox) as Textbox;
      label.text = 'Renamed';
      return n;
    }],
  ])('after %s only that object is written again', async (_name, change) => {
    const engine = mount();
    await engine.replaceDocument(sample);
    const reader = new CanvasStateReader(engine.canvas);
    const first = reader.capture().state;
    expect(changedEntries(first, reader.capture().state)).toEqual([]);
    const changed = change(engine);
    const second = reader.capture();
    const index = second.objects.indexOf(changed);
    expect(changedEntries(first, second.state)).toEqual([index]);
    expect(second.state.objects[index].json).toBe(JSON.stringify(engine.canvas.toObject().objects[index]));
  });

  it('the idle pass in short slices goes on where it stopped and leaves every record true', async () => {
    const engine = mount();
    await engine.replaceDocument(sample);
    const reader = new CanvasStateReader(engine.canvas, () => 7);
    const saved = () => engine.serializeCanvas().objects.map((o) => JSON.stringify(o));
    let slices = 0;
    while (reader.warm(0) && slices < 10_000) slices += 1;
    // A budget of nothing still writes one entry a slice, so the pass ends in about one slice an object.
    const count = engine.canvas.getObjects().length;
    expect(slices).toBeGreaterThan(count / 2);
    expect(slices).toBeLessThanOrEqual(count + 1);
    const warmed = reader.capture().state;
    expect(warmed.objects.map((e) => e.json)).toEqual(saved());
    // Everything is true now: the next capture writes nothing again.
    expect(reader.capture().state.objects.every((entry, i) => entry === warmed.objects[i])).toBe(true);
    // A change after the pass is taken up by the next one, wherever the cursor stands.
    const rect = engine.canvas.getObjects().find((o) => o instanceof Rect)!;
    rect.set('opacity', 0.25);
    while (reader.warm(0) && slices < 20_000) slices += 1;
    expect(reader.capture().state.objects.map((e) => e.json)).toEqual(saved());
  });

  it('an object of a class met for the first time is the only record written again', async () => {
    const engine = mount();
    await engine.replaceDocument(sample);
    const reader = new CanvasStateReader(engine.canvas);
    const first = reader.capture().state;
    // A class no reading has walked yet, as the first image is in a drawing of paths.
    class Unmet extends Rect {}
    const added = new Unmet({ left: 5, top: 5, width: 10, height: 10, fill: '#123456' });
    engine.canvas.add(added);
    const writer = engine.canvas as unknown as { _toObject(object: FabricObject, method: string): unknown };
    const write = writer._toObject.bind(writer);
    const written: FabricObject[] = [];
    writer._toObject = (object, method) => { written.push(object); return write(object, method); };
    try {
      const second = reader.capture().state;
      expect(written).toEqual([added]);
      expect(second.objects.slice(0, first.objects.length)).toEqual(first.objects);
      // Learning the new class's keys leaves every reading true: the next capture writes nothing.
      written.length = 0;
      reader.capture();
      expect(written).toEqual([]);
    } finally {
      delete (writer as Partial<typeof writer>)._toObject;
    }
  });

  it('writes the members of a multiple selection in scene space, as the saved drawing has them', async () => {
    const engine = mount();
    await engine.replaceDocument(sample);
    const reader = new CanvasStateReader(engine.canvas);
    reader.capture();
    const members = engine.canvas.getObjects().filter((o) => o instanceof Rect || o instanceof Ellipse);
    engine.select(members);
    const selection = engine.canvas.getActiveObject() as ActiveSelection;
    selection.set({ left: selection.left + 40, top: selection.top + 30 });
    selection.setCoords();
    const state = reader.capture().state;
    const saved = engine.serializeCanvas().objects;
    expect(state.objects.map((e) => e.json)).toEqual(saved.map((o) => JSON.stringify(o)));
    engine.canvas.discardActiveObject();
    expect(reader.capture().state.objects.map((e) => e.json)).toEqual(saved.map((o) => JSON.stringify(o)));
  });

  it('undo after two nodes moved gives the connector routes a fresh read of the drawing gives', async () => {
    // Routes depend on the routes worked out before them and on the nodes'
    // exact geometry, finer than a record keeps: connectors, or nodes, kept
    // through undo came back routed differently from the same state read anew.
    const engine = mount();
    const reference = mount();
    await engine.replaceDocument(sample);
    const nodes = engine.canvas.getObjects().filter(isNode).slice(0, 2);
    const before: string[] = [];
    for (const [i, dx] of [[0, 60.123456789], [1, -140.987654321]]) {
      const moved = nodes[i];
      before.push(serialized(engine));
      edit(engine, () => { moved.set({ left: moved.left + dx, top: moved.top + 35.333333333 }); moved.setCoords(); });
    }
    await engine.undo();
    expect(difference(serialized(engine), await rebuilt(reference, engine, before[1]))).toBe('');
    await engine.undo();
    expect(difference(serialized(engine), await rebuilt(reference, engine, before[0]))).toBe('');
  });
});
