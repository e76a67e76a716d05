// Runs inside Chromium or the application's editor page: the editor's engine
// with its tools and diagrams, a drawing of N mixed objects, and the history's
// costs as the user meets them: the undo state written after a pen stroke,
// a move's snapshot and commit, undo and redo (call and call-to-frame), and the
// floor beside them: JSON.stringify of the drawing's records, made beforehand.
import { Path } from 'fabric';
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { bareEngine } from '../lib/bare-engine';
import { grainSequence } from '../../pages/editor/engine/texture-tiles';

export interface UndoFigures {
  objects: number;
  /** One JSON.stringify of the drawing's records (the records made beforehand). */
  floorMs: number;
  /** One full render of the drawing: most of every frame after an undo. */
  renderMs: number;
  /** The first snapshot after the drawing was read. */
  firstSnapshotMs: number;
  /** `append` of a finished stroke (pen up to the object on the canvas). */
  appendMs: number[];
  /** Main-thread time after the stroke's frame until idle: the undo state written. */
  strokeUndoMs: number[];
  /** The same gap with nothing appended: the event loop's own floor. */
  idleGapMs: number[];
  /** A move of one object: snapshot, then commit. */
  snapshotMs: number[];
  commitMs: number[];
  /** `await undo()` / `await redo()`, and to the end of the next render. */
  undoMs: number[];
  undoFrameMs: number[];
  redoMs: number[];
  redoFrameMs: number[];
  /** Script heap growth over the moves' undo steps (Chromium with precise memory only), and as many copies of the drawing's JSON. */
  historyHeapMiB: number | null;
  drawingJsonMiB: number;
}

const frame = (): Promise<number> => new Promise((resolve) => requestAnimationFrame(resolve));
const tick = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/** A drawing of `count` objects: shapes, short and long strokes, texts. */
export function drawing(count: number, width: number, height: number): unknown {
  const random = grainSequence(7);
  const records: Record<string, unknown>[] = [];
  for (let i = 0; i < count; i++) {
    const x = random() * width;
    const y = random() * height;
    switch (i % 10) {
      case 0: case 1: case 2: case 3:
        records.push({ type: 'Rect', left: x, top: y, width: 8 + random() * 40, height: 8 + random() * 40, fill: '', stroke: '#4f84a0', strokeWidth: 2, driftpadKind: 'shape' });
        break;
      case 4: case 5: case 9:
        records.push({ type: 'Path', path: [['M', x, y], ['Q', x + 10, y + random() * 20, x + 20, y + 5], ['L', x + 30, y + 10]],
          fill: null, stroke: '#252c2a', strokeWidth: 3, strokeLineCap: 'round', driftpadKind: 'stroke' });
        break;
      case 6:
        records.push({ type: 'Path', path: strokePath(x, y, 120, random), fill: null, stroke: '#252c2a', strokeWidth: 3,
          strokeLineCap: 'round', strokeLineJoin: 'round', driftpadKind: 'stroke' });
        break;
      case 7:
        records.push({ type: 'Textbox', left: x, top: y, width: 180, text: `Note ${i}: call back about the layout`, fontSize: 16, fill: '#252c2a', driftpadKind: 'text' });
        break;
      default:
        records.push({ type: 'Ellipse', left: x, top: y, rx: 5 + random() * 20, ry: 5 + random() * 20, fill: '', stroke: '#8a5a44', strokeWidth: 2, driftpadKind: 'shape' });
    }
  }
  return { version: 4, json: { version: '7.4.0', objects: records }, background: 'paper' };
}

function strokePath(x: number, y: number, points: number, random: () => number): (string | number)[][] {
  const path: (string | number)[][] = [['M', x, y]];
  for (let i = 1; i < points; i++) {
    const px = x + i * 1.5;
    const py = y + Math.sin(i / 9) * 12 + random();
    path.push(['Q', px - 0.75, py, px, py]);
  }
  return path;
}

const rendered = (engine: CanvasEngine) => new Promise<number>((resolve) => engine.canvas.once('after:render', () => resolve(performance.now())));

function timed(work: () => void): number {
  const t0 = performance.now();
  work();
  return performance.now() - t0;
}

/** Main-thread time from the next frame's callbacks until a task queued after every earlier one runs. */
async function gapAfterFrame(): Promise<number> {
  await frame();
  const t0 = performance.now();
  await tick();
  return performance.now() - t0;
}

function heapMiB(): number | null {
  const gc = (globalThis as { gc?: () => void }).gc;
  const memory = (performance as { memory?: { usedJSHeapSize: number } }).memory;
  if (!gc || !memory) return null;
  gc();
  return memory.usedJSHeapSize / 2 ** 20;
}

async function measureOne(engine: CanvasEngine, count: number, strokes: number, steps: number): Promise<UndoFigures> {
  const { width, height } = engine.canvas;
  await engine.replaceDocument(drawing(count, width, height));
  engine.canvas.renderAll();
  await frame();
  const renderMs = timed(() => engine.canvas.renderAll());
  const records = engine.canvas.toObject();
  const t0 = performance.now();
  const json = JSON.stringify(records);
  const floorMs = performance.now() - t0;
  const firstSnapshotMs = timed(() => engine.snapshot());
  await engine.undo();
  await frame();

  const random = grainSequence(11);
  const appendMs: number[] = [];
  const strokeUndoMs: number[] = [];
  const idleGapMs: number[] = [];
  for (let i = 0; i < strokes; i++) {
    idleGapMs.push(await gapAfterFrame());
    const path = new Path(strokePath(100 + random() * (width - 400), 100 + random() * (height - 200), 300, random) as never,
      { fill: null, stroke: '#4d735c', strokeWidth: 5, strokeLineCap: 'round', strokeLineJoin: 'round', driftpadKind: 'stroke' } as never);
    appendMs.push(timed(() => engine.append([path])));
    strokeUndoMs.push(await gapAfterFrame());
  }

  const snapshotMs: number[] = [];
  const commitMs: number[] = [];
  const heapBefore = heapMiB();
  for (let i = 0; i < steps; i++) {
    const objects = engine.canvas.getObjects();
    const object = objects[Math.floor(random() * objects.length)];
    snapshotMs.push(timed(() => engine.snapshot()));
    object.set({ left: object.left + 5 });
    object.setCoords();
    commitMs.push(timed(() => engine.commit()));
    if (i % 10 === 9) await frame();
  }
  await frame();
  const heapAfter = heapMiB();

  const undoMs: number[] = [];
  const undoFrameMs: number[] = [];
  const redoMs: number[] = [];
  const redoFrameMs: number[] = [];
  for (const [action, calls, frames] of [['undo', undoMs, undoFrameMs], ['redo', redoMs, redoFrameMs]] as const) {
    for (let i = 0; i < 10; i++) {
      const drawn = rendered(engine);
      const start = performance.now();
      await engine[action]();
      calls.push(performance.now() - start);
      frames.push((await drawn) - start);
    }
  }
  return {
    objects: count, floorMs, renderMs, firstSnapshotMs, appendMs, strokeUndoMs, idleGapMs, snapshotMs, commitMs,
    undoMs, undoFrameMs, redoMs, redoFrameMs,
    historyHeapMiB: heapBefore === null || heapAfter === null ? null : heapAfter - heapBefore,
    drawingJsonMiB: (json.length * Math.min(steps, 100)) / 2 ** 20,
  };
}

export async function run(counts: number[], strokes: number, steps: number, editor?: CanvasEngine): Promise<UndoFigures[]> {
  const engine = editor ?? bareEngine('left:0;top:0;width:1280px;height:720px', true);
  const figures: UndoFigures[] = [];
  for (const count of counts) figures.push(await measureOne(engine, count, strokes, steps));
  return figures;
}
