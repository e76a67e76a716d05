// Runs in a page: one full render of 5,000 objects of one kind at a time,
// through the editor's engine and its own reader, so each kind's cost in a
// web engine shows on its own.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { bareEngine } from '../lib/bare-engine';
import { grainSequence } from '../../pages/editor/engine/texture-tiles';

export const KINDS = [
  'rectangle, stroked', 'ellipse, filled', 'pen stroke', 'fountain outline', 'eraser stroke', 'text',
  'raster stroke (image)', 'pen stroke, cached per object',
] as const;
export type Kind = typeof KINDS[number];

let engine: CanvasEngine | null = null;
let rasterSource = '';

/** A small marker-like bitmap, as a raster stroke stores it. */
function rasterStroke(): string {
  if (rasterSource) return rasterSource;
  const canvas = document.createElement('canvas');
  canvas.width = 48;
  canvas.height = 24;
  const ctx = canvas.getContext('2d')!;
  ctx.strokeStyle = 'rgba(77, 115, 92, 0.32)';
  ctx.lineWidth = 8;
  ctx.lineCap = 'round';
  ctx.beginPath();
  ctx.moveTo(6, 16);
  ctx.quadraticCurveTo(20, 2, 42, 12);
  ctx.stroke();
  rasterSource = canvas.toDataURL('image/png');
  return rasterSource;
}

function record(kind: Kind, x: number, y: number, r: () => number, i: number): Record<string, unknown> {
  const curve = () => {
    const path: (string | number)[][] = [['M', x, y]];
    for (let k = 1; k < 8; k++) path.push(['Q', x + k * 4, y + r() * 16, x + k * 4 + 2, y + r() * 16]);
    return path;
  };
  const stroke = { fill: null, stroke: '#252c2a', strokeWidth: 3, strokeLineCap: 'round', strokeLineJoin: 'round', driftpadKind: 'stroke', driftpadBrushKind: 'normal' };
  switch (kind) {
    case 'rectangle, stroked':
      return { type: 'Rect', originX: 'left', originY: 'top', left: x, top: y, width: 8 + r() * 30, height: 8 + r() * 30, fill: '', stroke: '#4f84a0', strokeWidth: 2 };
    case 'ellipse, filled':
      return { type: 'Ellipse', originX: 'left', originY: 'top', left: x, top: y, rx: 4 + r() * 15, ry: 4 + r() * 15, fill: '#d8b04a', stroke: '#6a5318', strokeWidth: 1.5 };
    case 'pen stroke':
      return { type: 'Path', path: curve(), ...stroke };
    case 'fountain outline':
      return { type: 'Path', path: [['M', x, y], ['Q', x + 10, y - 4, x + 22, y + 2], ['L', x + 22, y + 5], ['Q', x + 10, y + 1, x, y + 3], ['Z']],
        fill: '#252c2a', stroke: null, strokeWidth: 0, objectCaching: false, driftpadKind: 'stroke', driftpadBrushKind: 'fountain' };
    case 'eraser stroke':
      return { type: 'Path', path: curve(), ...stroke, strokeWidth: 10, globalCompositeOperation: 'destination-out', driftpadBrushKind: undefined, driftpadKind: 'eraser' };
    case 'text':
      return { type: 'IText', left: x, top: y, text: `Note ${i}`, fontSize: 18, fill: '#252c2a', driftpadKind: 'text' };
    case 'raster stroke (image)':
      return { type: 'Image', src: rasterStroke(), left: x, top: y, scaleX: 1, scaleY: 1, objectCaching: false, driftpadKind: 'stroke', driftpadBrushKind: 'marker' };
    case 'pen stroke, cached per object':
      return { type: 'Path', path: curve(), ...stroke, objectCaching: true };
  }
}

const current = (): CanvasEngine =>
  engine ?? (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine ?? (engine = bareEngine('left:0;top:0;width:1250px;height:728px'));

/** Loads `count` objects of `kind` at zoom 1, all in view, and renders them once. */
export async function load(kind: Kind, count = 5000): Promise<void> {
  const e = current();
  const { width, height } = e.canvas;
  const random = grainSequence(7);
  const objects = Array.from({ length: count }, (_, i) => record(kind, random() * (width - 60), random() * (height - 40), random, i));
  await e.replaceDocument({ version: 4, json: { version: '7.4.0', objects }, background: 'paper' });
  e.setView({ zoom: 1, x: 0, y: 0 }, false);
  e.settleView();
  e.canvas.renderAll();
}

/** Times three full renders of what is loaded, fastest first. */
export function renders(): number[] {
  const canvas = current().canvas;
  const times: number[] = [];
  for (let k = 0; k < 3; k++) {
    const t0 = performance.now();
    canvas.renderAll();
    times.push(performance.now() - t0);
  }
  return times.sort((a, b) => a - b);
}
