/**
 * The sample drawing shipped with the application, made from the program's
 * own objects: the five brushes, a flowchart with routed connectors, a mind
 * map, shapes, texts and a magnet. `scripts/make-sample.sh` writes it to
 * sample.quillmark; the page only ever fetches that file.
 */
import { Ellipse, IText, Polygon, Rect, Textbox, type FabricObject } from 'fabric';
import { BrushStroke, type BrushKind } from '../brushes';
import { mixedFill, tokenColor, type ColorToken } from '../document/colors';
import { driftpadFields } from '../document/properties';
import { connectNodes, indexNodes } from '../diagrams/connectors';
import { buildMindMap } from '../diagrams/mind-map';
import type { NodeGroup } from '../diagrams/model';
import { createNode, styledNodeStyle } from '../diagrams/nodes';
import { buildMagnet } from '../tools/magnets';
import { magnetPreset } from '../tools/magnet-presets';
import { FLOW_ARROW, TEMPLATE_FONT } from './builders';

const LIGHT = { appearance: 'light' as const, background: 'paper' };
const color = (token: ColorToken) => tokenColor(token, LIGHT);

/** The scene the sample is drawn in; brush strokes are rasterised at this size. */
export const SAMPLE_SCENE = { width: 1320, height: 720 };

function label(text: string, x: number, y: number, size: number, weight: string, token: ColorToken): IText {
  return new IText(text, {
    left: x, top: y, originX: 'left', originY: 'top', fontFamily: TEMPLATE_FONT, fontSize: size, fontWeight: weight,
    fill: color(token), lineHeight: 1.16, driftpadKind: 'text', driftpadColorToken: token,
  });
}

interface BrushRow { kind: BrushKind; name: string; token: ColorToken; width: number }

const BRUSH_ROWS: readonly BrushRow[] = [
  { kind: 'normal', name: 'Pen', token: 'ink', width: 4 },
  { kind: 'marker', name: 'Marker', token: 'amber', width: 7 },
  { kind: 'pencil', name: 'Pencil', token: 'graphite', width: 9 },
  { kind: 'watercolor', name: 'Wash', token: 'ocean', width: 16 },
  { kind: 'fountain', name: 'Fountain', token: 'iris', width: 7 },
];

/** One wave drawn the way a pen would: samples 8 ms apart, pressure swelling mid-stroke. */
async function wave(row: BrushRow, top: number, dpr: number): Promise<FabricObject> {
  const stroke = new BrushStroke({ kind: row.kind, color: color(row.token), width: row.width }, {
    transform: [1, 0, 0, 1, 0, 0], canvasWidth: SAMPLE_SCENE.width, canvasHeight: SAMPLE_SCENE.height, devicePixelRatio: dpr,
  }, { random: mulberry(17 + row.width) });
  const left = 130; const right = 560; const steps = 120;
  const at = (i: number) => {
    const u = i / steps;
    return {
      x: left + (right - left) * u, y: top + 22 * Math.sin(u * Math.PI * 3),
      pointerType: 'pen', pressure: 0.35 + 0.5 * Math.sin(u * Math.PI), timeStamp: 1000 + i * 8,
    };
  };
  stroke.begin(at(0));
  for (let i = 1; i <= steps; i += 1) stroke.add(at(i));
  const [object] = await stroke.finish();
  driftpadFields(object).driftpadColorToken = row.token;
  return object;
}

function mulberry(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function node(shape: NodeGroup['driftpadNode'], box: [number, number, number, number], title: string, token: ColorToken): NodeGroup {
  const [left, top, width, height] = box;
  return createNode(shape, { left, top, width, height }, styledNodeStyle(token, 0.14), title);
}

function flowchart(): FabricObject[] {
  const idea = node('ellipse', [680, 150, 132, 54], 'Idea', 'teal');
  const sketch = node('rectangle', [862, 145, 150, 64], 'Sketch it', 'indigo');
  const clear = node('diamond', [1080, 128, 160, 100], 'Clear?', 'ochre');
  const present = node('rectangle', [1085, 300, 150, 60], 'Present', 'indigo');
  const nodes = [idea, sketch, clear, present];
  const index = indexNodes(nodes);
  const arrow = (title?: string) => ({ arrow: true, color: FLOW_ARROW.color, width: FLOW_ARROW.width, colorToken: FLOW_ARROW.token, ...(title ? { title } : {}) });
  return [
    ...nodes,
    connectNodes(idea, 1, sketch, 3, arrow(), index),
    connectNodes(sketch, 1, clear, 3, arrow(), index),
    connectNodes(clear, 2, present, 0, arrow('Yes'), index),
    connectNodes(clear, 1, sketch, 0, arrow('No'), index),
  ];
}

function shapes(): FabricObject[] {
  const shape = (object: FabricObject, token: ColorToken, fill: ColorToken, strength: number) => {
    object.set({
      originX: 'left', originY: 'top', stroke: color(token), strokeWidth: 3, strokeLineJoin: 'round',
      fill: mixedFill(fill, strength, LIGHT), driftpadKind: 'shape', driftpadColorToken: token,
      driftpadFillToken: fill, driftpadFillStrength: strength,
    } as never);
    object.setCoords();
    return object;
  };
  const star = Array.from({ length: 10 }, (_, i) => {
    const r = i % 2 === 0 ? 46 : 21;
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    return { x: 46 + r * Math.cos(a), y: 46 + r * Math.sin(a) };
  });
  return [
    shape(new Rect({ left: 0, top: 534, width: 112, height: 84, rx: 0, ry: 0 }), 'coral', 'coral', 0.18),
    shape(new Ellipse({ left: 140, top: 534, rx: 58, ry: 42 }), 'sage', 'sage', 0.2),
    shape(new Polygon(star, { left: 290, top: 528 }), 'amber', 'amber', 0.3),
    shape(new Polygon([{ x: 48, y: 0 }, { x: 96, y: 42 }, { x: 48, y: 84 }, { x: 0, y: 42 }], { left: 410, top: 534 }), 'iris', 'iris', 0.16),
  ];
}

/** The sample's objects, bottom first. `dpr` is the pixel ratio raster brushes are drawn at. */
export async function buildSampleObjects(dpr = 2): Promise<FabricObject[]> {
  const brushes: FabricObject[] = [];
  const labels: FabricObject[] = [];
  for (const [i, row] of BRUSH_ROWS.entries()) {
    const y = 164 + i * 74;
    labels.push(label(row.name, 0, y - 11, 18, '600', row.token));
    brushes.push(await wave(row, y, dpr));
  }
  const note = new Textbox('Drag a magnet onto anything you want the room to look at.', {
    left: 596, top: 540, width: 200, originX: 'left', originY: 'top', fontFamily: TEMPLATE_FONT, fontSize: 17,
    lineHeight: 1.2, fill: color('ink'), driftpadKind: 'text', driftpadColorToken: 'ink',
  });
  const magnet = buildMagnet(magnetPreset('star'), { x: 568, y: 558 }, 1);
  return [
    label('Waveform Study', 0, 0, 44, '700', 'ink'),
    label('Everything here is editable: select, move, restyle or present it.', 0, 60, 18, 'normal', 'graphite'),
    label('Five brushes', 0, 112, 15, '600', 'graphite'),
    label('A flowchart', 680, 112, 15, '600', 'graphite'),
    label('A mind map', 680, 400, 15, '600', 'graphite'),
    ...labels,
    ...brushes,
    ...flowchart(),
    ...buildMindMap({ x: 764, y: 484 }, 'Next ideas', ['Wash a sky', 'Present live', 'Ask an agent']).objects,
    ...shapes(),
    note,
    magnet,
  ];
}
