// Runs inside Chromium: the editor's engine with its real tools, 5,000 objects
// on the canvas, and one stroke per brush driven by pointer events (one move
// per display frame, as the browser delivers them), so every frame does what
// the running editor does: the library's event handling, the freehand tool's
// sampling and its once-per-frame preview.
import { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { installTools } from '../../pages/editor/tools/index';
import type { StrokeKind } from '../../pages/editor/brushes/index';
import { grainSequence } from '../../pages/editor/engine/texture-tiles';
import { MainThreadSpans } from './main-thread-spans';

/** How long after pen up the frames are watched: past the autosave's pause and its work. */
const AFTER_MS = 1500;

export interface BrushFigures {
  kind: StrokeKind;
  points: number;
  /** Handling the pointer press (event dispatch to return). */
  downMs: number;
  /** Handling one pointer move (event dispatch to return). */
  moveMs: number[];
  /** Display frame to display frame. */
  frameMs: number[];
  /** Main-thread time of each frame up to the bench's own frame callback (after the preview). */
  workMs: number[];
  /** Pointer up to the stroke's object on the canvas. */
  finishMs: number;
  /** Pointer up to the end of the render that shows the object. */
  finishRenderMs: number;
  /** Main-thread time per step from pen up until the object is on screen. */
  finishSteps: Record<string, number>;
  /** Display frames in the watch after pen up (no pointer moving). */
  afterFrameMs: number[];
  /** Main-thread time per step from the object on screen to the end of the watch. */
  afterSteps: Record<string, number>;
  /** Properties set on objects on the canvas from pen up to the end of the watch, by key. */
  setsOnCanvas: Record<string, number>;
  objectType: string;
}

// The papers' own seeded generator: the same drawings on every run.
const seeded = grainSequence;

let sceneRenderMs = 0;
let snapshotMs = 0;
let textMs = { written: 0, joined: 0 };

/**
 * The bench's scene as a drawing: half stroked rectangles, half short
 * strokes, spread over the canvas. It is read by the editor's own reader, so
 * the objects are the editor's own (a second copy of the object library in
 * the bench bundle would bring the library's defaults, not the editor's).
 */
export function sceneDocument(width: number, height: number, objects: number): unknown {
  const random = seeded(42);
  const records = [];
  for (let i = 0; i < objects; i++) {
    const x = random() * width;
    const y = random() * height;
    if (i % 2 === 0) {
      records.push({ type: 'Rect', originX: 'left', originY: 'top', left: x, top: y, width: 8 + random() * 30, height: 8 + random() * 30, fill: '', stroke: '#4f84a0', strokeWidth: 2 });
    } else {
      records.push({ type: 'Path', path: [['M', x, y], ['Q', x + 10, y + random() * 20, x + 20, y + 5], ['L', x + 30, y + 10]],
        fill: null, stroke: '#252c2a', strokeWidth: 3, strokeLineCap: 'round' });
    }
  }
  return { version: 4, json: { version: '7.4.0', objects: records }, background: 'paper' };
}

/** A bare full-size engine with the tools, or the running editor's own when given. */
async function setup(width: number, height: number, objects: number, editor?: CanvasEngine): Promise<CanvasEngine> {
  let engine = editor;
  if (!engine) {
    const paper = document.createElement('div');
    paper.style.cssText = `position:fixed;left:0;top:0;width:${width}px;height:${height}px`;
    const element = document.createElement('canvas');
    paper.append(element);
    document.body.append(paper);
    engine = new CanvasEngine({ canvasElement: element, paperElement: paper, tool: 'select' });
    installTools(engine);
  }
  await engine.replaceDocument(sceneDocument(width, height, objects));
  const t0 = performance.now();
  engine.canvas.renderAll();
  sceneRenderMs = performance.now() - t0;
  // Part of every finish: the undo state of the drawing before the stroke.
  const t1 = performance.now();
  engine.snapshot();
  snapshotMs = performance.now() - t1;
  // The autosave's text: the whole drawing written out, and joined from the undo records.
  const t2 = performance.now();
  JSON.stringify(engine.documentSnapshot());
  const t3 = performance.now();
  engine.documentText();
  textMs = { written: t3 - t2, joined: performance.now() - t3 };
  return engine;
}

const nextFrame = (): Promise<number> => new Promise((resolve) => requestAnimationFrame(resolve));

function fire(engine: CanvasEngine, type: string, at: { x: number; y: number; pressure: number }): void {
  const upper = engine.canvas.upperCanvasEl;
  const box = upper.getBoundingClientRect();
  upper.dispatchEvent(new PointerEvent(type, {
    pointerId: 1, pointerType: 'pen', isPrimary: true, button: type === 'pointermove' ? -1 : 0,
    buttons: type === 'pointerup' ? 0 : 1, clientX: box.left + at.x, clientY: box.top + at.y, pressure: type === 'pointerup' ? 0 : at.pressure,
    bubbles: true, cancelable: true, composed: true,
  }));
}

async function drawStroke(engine: CanvasEngine, kind: StrokeKind, points: number): Promise<BrushFigures> {
  const { width, height } = engine.canvas;
  engine.style.color = '#4d735c';
  engine.style.width = 5;
  if (kind === 'eraser') engine.setTool('eraser');
  else {
    engine.style.brushKind = kind;
    engine.setTool('pen');
  }
  await nextFrame();
  const at = (i: number) => ({
    x: 80 + (i / points) * (width - 160),
    y: height / 2 + Math.sin(i / 25) * height * 0.3,
    pressure: 0.5 + 0.4 * Math.sin(i / 40),
  });
  const moveMs: number[] = [];
  const frameMs: number[] = [];
  const workMs: number[] = [];
  const before = engine.canvas.getObjects().length;
  const down = performance.now();
  fire(engine, 'pointerdown', at(0));
  const downMs = performance.now() - down;
  let last = await nextFrame();
  for (let i = 1; i < points; i++) {
    const t0 = performance.now();
    fire(engine, 'pointermove', at(i));
    moveMs.push(performance.now() - t0);
    // The tool's frame callback was requested before this one, so it runs first.
    const now = await nextFrame();
    workMs.push(performance.now() - now);
    frameMs.push(now - last);
    last = now;
  }
  const added = new Promise<number>((resolve) => engine.canvas.once('object:added', () => resolve(performance.now())));
  const rendered = added.then(() => new Promise<number>((resolve) => engine.canvas.once('after:render', () => resolve(performance.now()))));
  const spans = new MainThreadSpans(engine);
  const t0 = performance.now();
  fire(engine, 'pointerup', at(points - 1));
  const finishMs = (await added) - t0;
  const shown = await rendered;
  const finishRenderMs = shown - t0;
  const finishSteps = { 'tool (to the object added)': finishMs, ...spans.between(t0, shown) };
  const afterFrameMs: number[] = [];
  for (let last = shown; last - shown < AFTER_MS;) {
    const now = await nextFrame();
    afterFrameMs.push(now - last);
    last = now;
  }
  const afterSteps = spans.between(shown, performance.now());
  const setsOnCanvas = Object.fromEntries(spans.sets);
  spans.dispose();
  const objects = engine.canvas.getObjects();
  if (objects.length !== before + 1) throw new Error(`${kind}: the stroke left ${objects.length - before} objects`);
  const object = objects[objects.length - 1];
  engine.canvas.remove(object);
  engine.canvas.renderAll();
  return {
    kind, points, downMs, moveMs, frameMs, workMs, finishMs, finishRenderMs, finishSteps, afterFrameMs, afterSteps, setsOnCanvas, objectType: object.type,
  };
}

export async function run(
  kinds: StrokeKind[], points: number, objects: number, editor?: CanvasEngine,
): Promise<{ sceneRenderMs: number; snapshotMs: number; textMs: { written: number; joined: number }; brushes: BrushFigures[] }> {
  const size = editor ? { width: editor.canvas.width, height: editor.canvas.height } : { width: 1280, height: 720 };
  const engine = await setup(size.width, size.height, objects, editor);
  await nextFrame();
  const brushes: BrushFigures[] = [];
  for (const kind of kinds) brushes.push(await drawStroke(engine, kind, points));
  return { sceneRenderMs, snapshotMs, textMs, brushes };
}
