import { describe, expect, it } from 'vitest';
import { Canvas2dFilterBackend, StaticCanvas, setFilterBackend, util, type FabricObject } from 'fabric';
import { readDrawingDocument } from './reader';
import { serializeCanvasRecord, type CanvasRecord } from './writer';
import { COLOR_TOKENS } from './colors';

// Random documents built from every record kind the program writes. A read
// followed by a write must be a fixed point: reading what we wrote gives the
// same records again, key for key.

type Rec = Record<string, unknown>;
const PNG_2PX = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR42mP8z8DwHwQYGBgAJ+4D/c7WnbIAAAAASUVORK5CYII=';

function generator(seed: number) {
  let h = seed >>> 0;
  const next = () => {
    h = (h + 0x6d2b79f5) >>> 0;
    let t = h;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const num = (lo: number, hi: number) => lo + (hi - lo) * next();
  const int = (lo: number, hi: number) => Math.floor(num(lo, hi + 1));
  const pick = <T,>(items: readonly T[]): T => items[int(0, items.length - 1)];
  const bool = () => next() < 0.5;
  const hex = () => '#' + int(0, 0xffffff).toString(16).padStart(6, '0');
  const uuid = () => 'xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx'.replace(/x/g, () => int(0, 15).toString(16));
  return { next, num, int, pick, bool, hex, uuid };
}
type Gen = ReturnType<typeof generator>;

const common = (g: Gen): Rec => ({
  left: g.num(-2000, 2000), top: g.num(-2000, 2000), angle: g.bool() ? 0 : g.num(-180, 180),
  scaleX: g.bool() ? 1 : g.num(0.2, 3), scaleY: g.bool() ? 1 : g.num(0.2, 3),
  opacity: g.bool() ? 1 : g.num(0.1, 1), strokeLineCap: 'round', strokeLineJoin: 'round',
  driftpadId: g.uuid(),
});
const points = (g: Gen, n: number) => Array.from({ length: n }, () => ({ x: g.num(-300, 300), y: g.num(-300, 300) }));
const pathOf = (g: Gen) => {
  const [first, ...rest] = points(g, g.int(2, 8));
  return [['M', first.x, first.y], ...rest.map((p) => ['Q', p.x + g.num(-5, 5), p.y, p.x, p.y])];
};
const token = (g: Gen) => (g.bool() ? g.pick(COLOR_TOKENS) : null);
const textFields = (g: Gen): Rec => ({
  text: g.pick(['Hello', 'Two\nlines', 'ünïcødé 文字', '']), fontSize: g.int(10, 60), fontFamily: 'sans-serif',
  fontWeight: g.pick(['400', 'bold']), fontStyle: g.pick(['normal', 'italic']), underline: g.bool(),
  lineHeight: g.pick([1.16, 1.25]), textAlign: g.pick(['left', 'center']), fill: g.hex(), styles: [],
});

const makers: Record<string, (g: Gen) => Rec> = {
  pen: (g) => ({ type: 'Path', path: pathOf(g), stroke: g.hex(), strokeWidth: g.num(1, 20), fill: null, ...common(g),
    driftpadKind: 'stroke', driftpadBrushKind: 'normal', driftpadColor: g.hex(), driftpadBaseWidth: g.int(1, 20), driftpadColorToken: token(g) }),
  fountain: (g) => ({ type: 'Path', path: [...pathOf(g), ['Z']], fill: g.hex(), strokeWidth: 0, ...common(g),
    driftpadKind: 'stroke', driftpadBrushKind: 'fountain', driftpadColor: g.hex(), driftpadBaseWidth: 5 }),
  dot: (g) => ({ type: 'Circle', radius: g.num(0.5, 10), startAngle: 0, endAngle: 360, fill: g.hex(), strokeWidth: 0, ...common(g),
    driftpadKind: 'stroke', driftpadBrushKind: 'fountain', driftpadColor: g.hex(), driftpadBaseWidth: 5 }),
  raster: (g) => ({ type: 'Image', src: PNG_2PX, ...common(g), originX: 'left', originY: 'top', scaleX: 0.5, scaleY: 0.5,
    filters: [{ type: 'BlendColor', color: g.hex(), mode: 'tint', alpha: 1 }],
    driftpadKind: 'stroke', driftpadBrushKind: g.pick(['marker', 'pencil', 'watercolor']), driftpadColor: g.hex(), driftpadBaseWidth: 8 }),
  eraser: (g) => ({ type: 'Path', path: pathOf(g), stroke: '#171717', strokeWidth: 10, fill: null,
    globalCompositeOperation: 'destination-out', ...common(g) }),
  rect: (g) => ({ type: 'Rect', rx: 0, ry: 0, width: g.num(1, 400), height: g.num(1, 400), ...common(g), originX: 'left', originY: 'top',
    stroke: g.hex(), strokeWidth: g.int(1, 10), fill: g.pick(['', g.hex()]), strokeDashArray: g.bool() ? [12, 8] : null,
    driftpadKind: 'shape', driftpadColorToken: token(g) }),
  ellipse: (g) => ({ type: 'Ellipse', rx: g.num(1, 200), ry: g.num(1, 200), ...common(g), originX: 'left', originY: 'top',
    stroke: g.hex(), strokeWidth: 3, fill: '', driftpadKind: 'shape', driftpadFillToken: g.pick(COLOR_TOKENS), driftpadFillStrength: g.num(0, 1) }),
  polygon: (g) => ({ type: 'Polygon', points: points(g, g.int(3, 10)), ...common(g), originX: 'left', originY: 'top',
    stroke: g.hex(), strokeWidth: 2, fill: '', driftpadKind: 'shape', driftpadColorToken: null }),
  text: (g) => ({ type: 'IText', ...textFields(g), ...common(g), driftpadKind: 'text', driftpadColorToken: token(g) }),
  node: (g) => ({ type: 'Group', subTargetCheck: false, interactive: false, ...common(g), driftpadKind: 'shape',
    driftpadNode: g.pick(['rectangle', 'diamond', 'ellipse', 'circle']), driftpadColorToken: g.pick(COLOR_TOKENS),
    driftpadMindTopic: g.bool() ? { parentId: g.bool() ? null : g.uuid(), order: g.int(0, 5) } : undefined,
    layoutManager: { type: 'layoutManager', strategy: 'fit-content' },
    objects: [
      { type: 'Rect', width: 160, height: 72, left: 0, top: 0, fill: '#ffffff', stroke: '#252c2a', strokeWidth: 2, driftpadId: g.uuid(),
        driftpadFillToken: 'sage', driftpadFillStrength: 0.2, driftpadBaseWidth: 2 },
      { type: 'Textbox', ...textFields(g), width: 140, left: 0, top: 0, minWidth: 20, splitByGrapheme: false, driftpadId: g.uuid(),
        driftpadColorToken: 'ink' },
    ] }),
  connector: (g) => {
    const [s, e] = points(g, 2);
    const bound = g.bool();
    return { type: 'Path', path: [['M', s.x, s.y], ['L', e.x, e.y]], stroke: g.hex(), strokeWidth: 2, fill: '', ...common(g),
      driftpadKind: 'shape', driftpadColorToken: token(g),
      driftpadConnection: { start: { ...s, ...(bound ? { nodeId: g.uuid(), anchor: g.int(0, 3) } : {}) }, end: e, arrow: g.bool(),
        geometry: [s, e], route: [s, e], ...(g.bool() ? { title: 'Yes', titleColor: g.hex() } : {}), ...(g.bool() ? { mindBranch: true } : {}) } };
  },
  label: (g) => ({ type: 'Textbox', ...textFields(g), width: g.num(30, 200), minWidth: 20, splitByGrapheme: false, backgroundColor: '#ffffff',
    ...common(g), driftpadConnectionLabel: g.uuid() }),
  magnet: (g) => ({ type: 'Group', ...common(g), driftpadKind: 'magnet', driftpadMagnet: g.pick(['circle', 'star']),
    objects: [
      { type: 'Path', path: [['M', 22, 2], ['A', 20, 20, 0, 1, 1, 21.99, 2], ['Z']], fill: '#991b1b', top: 3, driftpadId: g.uuid(),
        shadow: { type: 'shadow', color: 'rgba(15,23,42,0.24)', blur: 8, offsetX: 0, offsetY: 3.5, affectStroke: false, nonScaling: false } },
      { type: 'Path', path: [['M', 22, 2], ['A', 20, 20, 0, 1, 1, 21.99, 2], ['Z']], stroke: 'rgba(255,255,255,0.44)', strokeWidth: 1.25,
        fill: { type: 'linear', gradientUnits: 'percentage', coords: { x1: 0.14, y1: 0, x2: 0.86, y2: 1 },
          colorStops: [{ offset: 0, color: '#ff9696' }, { offset: 0.46, color: '#ef4444' }, { offset: 1, color: '#dc2626' }] }, driftpadId: g.uuid() },
      { type: 'Path', path: [['M', 9.5, 15.5], ['C', 11.8, 8.5, 18, 5.2, 25.5, 6.4], ['Z']], fill: 'rgba(255,255,255,0.34)', driftpadId: g.uuid() },
    ] }),
  image: (g) => ({ type: 'Image', src: PNG_2PX, cropX: 0, cropY: 0, crossOrigin: null, filters: [], ...common(g), driftpadKind: 'image' }),
};

function randomDocument(seed: number): Rec {
  const g = generator(seed);
  const kinds = Object.keys(makers);
  const objects = Array.from({ length: g.int(1, 4) }, () => JSON.parse(JSON.stringify(makers[g.pick(kinds)](g))));
  return { version: 4, json: { version: '7.4.0', objects }, background: 'paper', viewport: { zoom: 1, x: 0, y: 0 } };
}

async function readAndWrite(doc: unknown): Promise<CanvasRecord> {
  const result = await readDrawingDocument(doc);
  expect(result.skipped).toBe(0);
  const canvas = new StaticCanvas(undefined, { renderOnAddRemove: false });
  canvas.add(...result.objects);
  const record = serializeCanvasRecord(canvas);
  void canvas.dispose();
  return JSON.parse(JSON.stringify(record));
}

// The WebGL filter path is slow on software GL and renders the same tint.
setFilterBackend(new Canvas2dFilterBackend());

describe('read → write → read is a fixed point', () => {
  it('holds for 300 seeded random documents of every record kind', async () => {
    const seen = new Set<string>();
    for (let seed = 1; seed <= 300; seed++) {
      const doc = randomDocument(seed);
      const first = await readAndWrite(doc);
      const again = await readDrawingDocument({ version: 4, json: first });
      expect(again.partial, `seed ${seed}`).toBe(false);
      const second = await readAndWrite({ version: 4, json: first });
      expect(second, `seed ${seed}`).toEqual(first);
      for (const o of first.objects) seen.add(`${String(o.type)}/${String(o.driftpadKind ?? (o.driftpadConnectionLabel ? 'label' : ''))}`);
      // Key order is part of the format, not just the values.
      expect(second.objects.map((o) => Object.keys(o)), `seed ${seed}`).toEqual(first.objects.map((o) => Object.keys(o)));
    }
    expect(seen.size).toBeGreaterThanOrEqual(9);
  }, 120_000);
});

describe('reading builds what the library itself revives', () => {
  it('gives the same records as the library for 100 seeded documents', async () => {
    for (let seed = 1000; seed < 1100; seed++) {
      const doc = randomDocument(seed);
      const records = (doc.json as { objects: Rec[] }).objects;
      const ours = await readAndWrite(JSON.parse(JSON.stringify(doc)));
      const library = await util.enlivenObjects<FabricObject>(JSON.parse(JSON.stringify(records)));
      const canvas = new StaticCanvas(undefined, { renderOnAddRemove: false });
      canvas.add(...library);
      // Identities are given on reading; compare the rest.
      const theirs = JSON.parse(JSON.stringify(serializeCanvasRecord(canvas))) as CanvasRecord;
      void canvas.dispose();
      const strip = (r: CanvasRecord) => JSON.parse(JSON.stringify(r.objects, (k, v) => (k === 'driftpadId' ? undefined : v)));
      expect(strip(ours), `seed ${seed}`).toEqual(strip(theirs));
    }
  }, 120_000);
});
