// Runs in a page: the editor's engine with its real tools. A group of 50 is
// dragged over a 2,000-object drawing (rectangles, strokes and texts, the
// whole drawing in view) with pointer events, one move per frame, so each
// frame does what the editor does. Each frame is split into the pointer
// move's handling (the library's drag, snapping, connectors) and the render;
// beside them one full render of the same scene, which every drag frame cost
// before the still objects were kept in bitmaps.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { bareEngine } from '../lib/bare-engine';
import { registerDocumentFormat } from '../../pages/editor/document/properties';

export interface DragFigures {
  objects: number;
  moved: number;
  /** Animation frame to animation frame while dragging. */
  frameMs: number[];
  /** Handling one pointer move (dispatch to return). */
  moveMs: number[];
  /** The render each frame does. */
  renderMs: number[];
  /** One full render of the scene with the group selected, p50 of 10. */
  fullRenderMs: number;
  /** Renders during the drag that drew every object (taking the bitmaps, or a fallback). */
  fullRendersDuringDrag: number;
}

const OBJECTS = 2000;
const MOVED = 50;

/** The presenting benchmark's drawing: 2,000 rectangles, strokes and texts on a grid. */
function drawing(): unknown {
  const objects = [];
  for (let i = 0; i < OBJECTS; i++) {
    const x = (i % 50) * 26; const y = Math.floor(i / 50) * 26;
    const id = `drag-${i}`;
    if (i % 3 === 0) objects.push({ type: 'Rect', left: x, top: y, width: 20, height: 20, fill: '#8fd3c1', stroke: '#2f6f62', strokeWidth: 2, driftpadId: id, driftpadKind: 'shape' });
    else if (i % 3 === 1) objects.push({ type: 'Path', left: x, top: y, path: [['M', 0, 0], ['Q', 5, 10, 10, 5], ['L', 20, 15]], fill: null, stroke: '#252c2a', strokeWidth: 3, driftpadId: id, driftpadKind: 'stroke', driftpadBrushKind: 'normal' });
    else objects.push({ type: 'Textbox', left: x, top: y, width: 24, text: 'ab', fontSize: 10, fill: '#252c2a', driftpadId: id, driftpadKind: 'text' });
  }
  return { version: 4, json: { version: '7.4.0', objects }, viewport: { zoom: 1, x: 0, y: 0 }, background: 'paper' };
}

const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export async function run(editor?: CanvasEngine, steps = 60): Promise<DragFigures> {
  registerDocumentFormat();
  const engine = editor ?? bareEngine('left:0;top:0;width:1280px;height:720px', true);
  engine.setTool('select');
  await engine.replaceDocument(drawing());
  engine.fitContent();
  const canvas = engine.canvas;
  const objects = canvas.getObjects();
  engine.select(objects.slice(0, MOVED));
  await frame();
  await frame();

  // Every object's draws, to tell a frame that drew them all.
  let draws = 0;
  const counted = objects[objects.length - 1];
  const render = counted.render.bind(counted);
  counted.render = (ctx) => { draws += 1; render(ctx); };

  const full: number[] = [];
  for (let i = 0; i < 10; i++) {
    const t = performance.now();
    canvas.renderAll();
    full.push(performance.now() - t);
  }

  const renderAll = canvas.renderAll;
  let rendered = 0;
  canvas.renderAll = () => {
    const t = performance.now();
    renderAll();
    rendered += performance.now() - t;
  };
  const upper = canvas.upperCanvasEl;
  const box = upper.getBoundingClientRect();
  const centre = canvas.getActiveObject()!.getCenterPoint();
  const v = canvas.viewportTransform;
  let x = box.left + centre.x * v[0] + v[4]; let y = box.top + centre.y * v[3] + v[5];
  const fire = (type: string) => upper.dispatchEvent(new PointerEvent(type, {
    pointerId: 1, pointerType: 'mouse', isPrimary: true, button: type === 'pointermove' ? -1 : 0,
    buttons: type === 'pointerup' ? 0 : 1, clientX: x, clientY: y, bubbles: true, cancelable: true, composed: true,
  }));
  const frameMs: number[] = []; const moveMs: number[] = []; const renderMs: number[] = [];
  fire('pointerdown');
  await frame();
  draws = 0;
  let last = await frame();
  for (let i = 0; i < steps; i++) {
    x += 2; y += (i % 20 < 10 ? 1 : -1);
    rendered = 0;
    const t = performance.now();
    fire('pointermove');
    moveMs.push(performance.now() - t);
    const now = await frame();
    // The render of this move runs in the frame callbacks before the one above.
    renderMs.push(rendered);
    frameMs.push(now - last);
    last = now;
  }
  const fullRendersDuringDrag = draws;
  fire('pointerup');
  await frame();
  canvas.renderAll = renderAll;
  counted.render = render;
  return { objects: objects.length, moved: MOVED, frameMs, moveMs, renderMs, fullRenderMs: median(full), fullRendersDuringDrag };
}
