// Runs inside Chromium: draws one stroke per brush over a canvas holding
// 5,000 objects and reports per-move and per-frame times.
import { Canvas, Path, Rect } from 'fabric';
import { BrushStroke, type StrokeKind } from '../../pages/editor/brushes/index';

export interface BrushFigures {
  kind: StrokeKind;
  points: number;
  moveMs: number[];
  frameMs: number[];
  finishMs: number;
  /** Adding the object and one full render of the 5,000-object scene. */
  commitRenderMs: number;
}

function seeded(seed: number): () => number {
  let h = seed >>> 0;
  return () => {
    h = (Math.imul(h ^ (h >>> 15), h | 1) + 1831565813) >>> 0;
    return h / 2 ** 32;
  };
}

function setup(width: number, height: number, objects: number): Canvas {
  const element = document.createElement('canvas');
  document.body.appendChild(element);
  const canvas = new Canvas(element, { width, height, renderOnAddRemove: false, selection: false });
  const random = seeded(42);
  for (let i = 0; i < objects; i++) {
    const x = random() * width;
    const y = random() * height;
    if (i % 2 === 0) {
      canvas.add(new Rect({ left: x, top: y, width: 8 + random() * 30, height: 8 + random() * 30, fill: '', stroke: '#4f84a0', strokeWidth: 2 }));
    } else {
      const d = `M ${x} ${y} Q ${x + 10} ${y + random() * 20} ${x + 20} ${y + 5} L ${x + 30} ${y + 10}`;
      canvas.add(new Path(d, { fill: null as never, stroke: '#252c2a', strokeWidth: 3, strokeLineCap: 'round' }));
    }
  }
  canvas.requestRenderAll();
  return canvas;
}

const nextFrame = (): Promise<number> => new Promise((resolve) => requestAnimationFrame(resolve));

async function drawStroke(canvas: Canvas, kind: StrokeKind, points: number): Promise<BrushFigures> {
  const width = canvas.getWidth();
  const height = canvas.getHeight();
  const stroke = new BrushStroke(
    { kind, color: '#4d735c', width: 5 },
    { transform: [1, 0, 0, 1, 0, 0], canvasWidth: width, canvasHeight: height, devicePixelRatio: 1 },
  );
  const at = (i: number) => ({
    x: 80 + (i / points) * (width - 160),
    y: height / 2 + Math.sin(i / 25) * height * 0.3,
    pointerType: 'pen',
    pressure: 0.5 + 0.4 * Math.sin(i / 40),
    timeStamp: i * 16,
  });
  const moveMs: number[] = [];
  const frameMs: number[] = [];
  const top = canvas.contextTop;
  stroke.begin(at(0));
  let last = await nextFrame();
  for (let i = 1; i < points; i++) {
    const t0 = performance.now();
    stroke.add(at(i));
    moveMs.push(performance.now() - t0);
    // What the canvas does on each frame while drawing.
    canvas.clearContext(top);
    if (kind === 'eraser') {
      canvas.renderAll();
      stroke.drawPreview(canvas.getContext());
    } else {
      stroke.drawPreview(top);
    }
    const now = await nextFrame();
    frameMs.push(now - last);
    last = now;
  }
  const t0 = performance.now();
  const objects = await stroke.finish();
  const finishMs = performance.now() - t0;
  const t1 = performance.now();
  for (const o of objects) canvas.add(o);
  canvas.renderAll();
  const commitRenderMs = performance.now() - t1;
  for (const o of objects) canvas.remove(o);
  canvas.clearContext(top);
  return { kind, points, moveMs, frameMs, finishMs, commitRenderMs };
}

export async function run(kinds: StrokeKind[], points: number, objects: number): Promise<BrushFigures[]> {
  const canvas = setup(1280, 720, objects);
  await nextFrame();
  const results: BrushFigures[] = [];
  for (const kind of kinds) results.push(await drawStroke(canvas, kind, points));
  return results;
}
