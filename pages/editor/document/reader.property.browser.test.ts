import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { FabricObject } from 'fabric';
import { DocumentError, readDrawingDocument } from './reader';
import { CanvasEngine, INCOMPLETE_DRAWING } from '../engine/canvas-engine';

// Mutated documents: each one opens, opens partial with the flag, or fails
// with one of the reader's messages; a refused one leaves the scene alone.

const READER_MESSAGES = [
  'Invalid document', 'Unsupported document version', 'Invalid canvas JSON', 'Document too large', INCOMPLETE_DRAWING,
];
const PNG_1PX = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

const baseDocument = (): { [key: string]: Json } => ({
  version: 4,
  json: {
    version: '7.4.0',
    objects: [
      {
        type: 'Rect', originX: 'left', originY: 'top', left: 10, top: 20, width: 30, height: 40, stroke: '#252c2a', strokeWidth: 2, rx: 0, ry: 0,
        fill: { type: 'linear', coords: { x1: 0, y1: 0, x2: 30, y2: 0 }, colorStops: [{ offset: 0, color: '#ffffff' }, { offset: 1, color: '#000000' }] },
        strokeDashArray: [4, 2],
      },
      { type: 'IText', text: 'Hello\nworld', left: 100, top: 50, fontSize: 20, fill: '#252c2a', driftpadKind: 'text', driftpadColorToken: 'ink', styles: [] },
      { type: 'Path', path: [['M', 0, 0], ['Q', 5, 5, 10, 0], ['L', 20, 10]], stroke: '#000000', fill: null, strokeWidth: 3 },
      { type: 'Polygon', points: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 5, y: 8 }], fill: '#eeeeee' },
      {
        type: 'Group', driftpadNode: 'rectangle', driftpadKind: 'shape', left: 200, top: 200,
        objects: [
          { type: 'Rect', width: 100, height: 50, fill: '#ffffff', stroke: '#000000', clipPath: { type: 'Circle', radius: 20 } },
          { type: 'Textbox', text: 'Step', width: 80, fontSize: 16 },
          { type: 'Group', objects: [{ type: 'Ellipse', rx: 5, ry: 3 }] },
        ],
      },
      { type: 'Image', src: PNG_1PX, left: 5, top: 5, filters: [{ type: 'BlendColor', color: '#ff0000', mode: 'tint', alpha: 1 }] },
    ],
  },
  viewport: { zoom: 1, x: 0, y: 0 },
  background: 'grid',
});

const CLASS_NAMES = ['Rect', 'Group', 'Textbox', 'IText', 'Path', 'Image', 'Circle', 'Pattern', 'Gradient', 'linear', 'shadow',
  'Brightness', 'BlendColor', 'ActiveSelection', 'layoutManager', 'object', 'Foo', 'Sparkle'];

const leaf: fc.Arbitrary<Json> = fc.oneof(
  fc.constant(null), fc.boolean(), fc.string({ maxLength: 8 }),
  fc.double({ noNaN: true, noDefaultInfinity: true }), fc.integer(),
  fc.constantFrom(1e308, -1e308, 5e-324, Number.MAX_SAFE_INTEGER, 2 ** 64, -0),
);
const replacement: fc.Arbitrary<Json> = fc.oneof(
  { weight: 4, arbitrary: leaf },
  { weight: 2, arbitrary: fc.constantFrom(...CLASS_NAMES).map((type): Json => ({ type })) },
  { weight: 1, arbitrary: fc.constantFrom(...CLASS_NAMES).map((type): Json => ({ type, source: PNG_1PX, objects: [] })) },
  { weight: 1, arbitrary: fc.array(leaf, { maxLength: 3 }) },
  { weight: 1, arbitrary: fc.dictionary(fc.constantFrom('type', 'left', 'x', 'objects', 'text'), leaf, { maxKeys: 3 }) },
);

/** Every place in the tree a mutation can reach: a container and one of its keys. */
function places(root: Json): [Json[] | { [key: string]: Json }, string | number][] {
  const found: [Json[] | { [key: string]: Json }, string | number][] = [];
  const walk = (value: Json): void => {
    if (Array.isArray(value)) {
      value.forEach((item, index) => { found.push([value, index]); walk(item); });
    } else if (value && typeof value === 'object') {
      for (const key of Object.keys(value)) { found.push([value, key]); walk(value[key]); }
    }
  };
  walk(root);
  return found;
}

interface Mutation { at: number; action: 'replace' | 'delete' | 'wrap'; value: Json }
const mutation: fc.Arbitrary<Mutation> = fc.record({
  at: fc.nat(),
  action: fc.constantFrom('replace', 'replace', 'replace', 'delete', 'wrap'),
  value: replacement,
});

function mutate(mutations: Mutation[]): Json {
  const doc: Json = baseDocument();
  for (const { at, action, value } of mutations) {
    const all = places(doc);
    const [container, key] = all[at % all.length];
    const target = container as Record<string | number, Json>;
    if (action === 'delete') {
      if (Array.isArray(container)) container.splice(key as number, 1);
      else delete target[key];
    } else if (action === 'wrap') {
      // Nests the value a level deeper: a record inside a group, a number in a list.
      target[key] = { type: 'Group', objects: [target[key]] };
    } else {
      target[key] = value;
    }
  }
  return doc;
}

let engine: CanvasEngine;
let paper: HTMLDivElement;
const scratch = Object.assign(document.createElement('canvas'), { width: 64, height: 64 }).getContext('2d')!;

beforeAll(() => {
  paper = document.createElement('div');
  paper.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:300px';
  const canvas = document.createElement('canvas');
  paper.append(canvas);
  document.body.append(paper);
  engine = new CanvasEngine({ canvasElement: canvas, paperElement: paper });
});
afterAll(() => {
  engine.dispose();
  paper.remove();
});

describe('reading mutated documents', () => {
  it('gives a result, partial or whole, or one of the reader\'s messages', async () => {
    await fc.assert(fc.asyncProperty(fc.array(mutation, { minLength: 1, maxLength: 4 }), async (mutations) => {
      try {
        const result = await readDrawingDocument(mutate(mutations), 2_000);
        for (const object of result.objects) {
          expect(object).toBeInstanceOf(FabricObject);
          const { left, top, width, height } = object.getBoundingRect();
          expect([left, top, width, height].every(Number.isFinite)).toBe(true);
          // What opens can be saved and drawn.
          expect(() => JSON.stringify(object.toObject())).not.toThrow();
          expect(() => { object.render(scratch); }).not.toThrow();
        }
      } catch (error) {
        // A string `json` that does not parse gives the parser's own message.
        expect(error).toBeInstanceOf(DocumentError);
      }
    }), { numRuns: 300 });
  }, 300_000);

  it('a text whose styles are neither a list nor a map loads without them and saves', async () => {
    const doc = baseDocument();
    ((doc.json as { objects: { [key: string]: Json }[] }).objects[1]).styles = '&';
    await engine.replaceDocument(doc);
    expect(() => engine.documentSnapshot()).not.toThrow();
  });

  it('loads into the editor or leaves the open drawing exactly as it was', async () => {
    await engine.replaceDocument(baseDocument());
    await fc.assert(fc.asyncProperty(fc.array(mutation, { minLength: 1, maxLength: 4 }), async (mutations) => {
      const before = JSON.stringify(engine.documentSnapshot().json);
      const view = engine.view;
      const paperName = engine.background;
      let opened = false;
      try {
        await engine.replaceDocument(mutate(mutations));
        opened = true;
      } catch (error) {
        if (!(error instanceof DocumentError)) expect(READER_MESSAGES).toContain((error as Error).message);
        expect(JSON.stringify(engine.documentSnapshot().json)).toBe(before);
        expect([engine.view, engine.background]).toEqual([view, paperName]);
      }
      // A drawing that opens can be saved: checked here, not by the next case.
      if (opened) expect(() => engine.documentSnapshot()).not.toThrow();
      expect(() => engine.canvas.renderAll()).not.toThrow();
    }), { numRuns: 200 });
    await engine.replaceDocument(baseDocument());
    expect(engine.canvas.getObjects()).toHaveLength(6);
  }, 300_000);
});
