// Runs inside a page: loads generated documents into a CanvasEngine and
// times the load, pan frames and zoom frames.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { grainSequence } from '../../pages/editor/engine/texture-tiles';

export interface EngineFigures {
  objects: number;
  /**
   * Frame times while nothing but the paper's colour changes: what repainting
   * the drawing area costs this web engine and display whatever the page draws.
   */
  repaintMs: number[];
  loadMs: number;
  panMs: number[];
  zoomMs: number[];
  settleMs: number;
}

// The papers' own seeded generator: the same drawings on every run.
const seeded = grainSequence;

/** A drawing of `count` records shaped like the editor's: strokes, shapes and texts over a large area. */
export function drawing(count: number): unknown {
  const random = seeded(count);
  const span = Math.sqrt(count) * 60;
  const objects = Array.from({ length: count }, (_, i) => {
    const x = random() * span;
    const y = random() * span;
    const kind = i % 10;
    if (kind < 6) {
      const path: (string | number)[][] = [['M', x, y]];
      for (let k = 1; k < 12; k++) path.push(['Q', x + k * 4, y + random() * 20, x + k * 4 + 2, y + random() * 20]);
      return { type: 'Path', path, stroke: '#252c2a', strokeWidth: 3, fill: null, strokeLineCap: 'round', strokeLineJoin: 'round',
        driftpadKind: 'stroke', driftpadBrushKind: 'normal', driftpadColor: '#252c2a', driftpadBaseWidth: 3, driftpadColorToken: 'ink' };
    }
    if (kind < 9) {
      return { type: 'Rect', originX: 'left', originY: 'top', left: x, top: y, width: 40 + random() * 60, height: 30 + random() * 40,
        stroke: '#4d735c', strokeWidth: 2, fill: '', rx: 0, ry: 0, driftpadKind: 'shape', driftpadColorToken: 'sage' };
    }
    return { type: 'IText', left: x, top: y, text: `Note ${i}`, fontSize: 18, fill: '#252c2a', driftpadKind: 'text', driftpadColorToken: 'ink' };
  });
  return { version: 4, json: { version: '7.4.0', objects }, background: 'grid' };
}

export const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

// Frame time: from one animation frame to the next with one step in between,
// so the redraw the step asks for is inside the interval.
export async function timed(frames: number, step: (i: number) => void): Promise<number[]> {
  const times: number[] = [];
  await frame();
  let last = performance.now();
  for (let i = 0; i < frames; i++) {
    step(i);
    await frame();
    const now = performance.now();
    times.push(now - last);
    last = now;
  }
  return times;
}

/** Times each drawing size on `engine`, which must be attached to a visible canvas. */
export async function measure(engine: CanvasEngine, counts: number[], frames: number): Promise<EngineFigures[]> {
  // Warm up once (fonts, compiled code) so the figures show steady state.
  await engine.replaceDocument(drawing(200));
  engine.canvas.renderAll();
  const figures: EngineFigures[] = [];
  for (const count of counts) {
    const doc = JSON.parse(JSON.stringify(drawing(count)));
    const started = performance.now();
    await engine.replaceDocument(doc);
    engine.fitContent(Math.min(205, 0.28 * Math.min(engine.canvas.width, engine.canvas.height)));
    engine.settleView();
    engine.canvas.renderAll();
    await frame();
    const loadMs = performance.now() - started;

    const paper = engine.paperElement.style;
    const colour = paper.backgroundColor;
    const repaintMs = await timed(frames, (i) => { paper.backgroundColor = i % 2 ? '#fbfbfc' : '#fafafb'; });
    paper.backgroundColor = colour;
    const panMs = await timed(frames, (i) => {
      const v = engine.view;
      const dx = i % 60 < 30 ? 6 : -6;
      engine.setView({ zoom: v.zoom, x: v.x + dx, y: v.y + dx / 2 }, false);
    });
    const zoomMs = await timed(frames, (i) => engine.zoomAt(engine.canvas.width / 2, engine.canvas.height / 2, i % 40 < 20 ? 1.02 : 1 / 1.02));
    // The redraw after the view settles, once per gesture.
    const t0 = performance.now();
    engine.settleView();
    engine.canvas.cancelRequestedRender();
    engine.canvas.renderAll();
    const settleMs = performance.now() - t0;
    figures.push({ objects: count, loadMs, repaintMs, panMs, zoomMs, settleMs });
    await frame();
  }
  return figures;
}
