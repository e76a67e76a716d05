import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Path, Rect, type FabricObject } from 'fabric';
import { CanvasEngine } from './canvas-engine';

let engine: CanvasEngine;
let paper: HTMLDivElement;

beforeEach(() => {
  paper = document.createElement('div');
  paper.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:200px';
  const canvas = document.createElement('canvas');
  paper.append(canvas);
  document.body.append(paper);
  engine = new CanvasEngine({ canvasElement: canvas, paperElement: paper });
});
afterEach(() => {
  engine.dispose();
  paper.remove();
});

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const stroke = (y: number, extra: Record<string, unknown> = {}) =>
  new Path(`M 20 ${y} Q 120 ${y + 60} 260 ${y + 10}`, { fill: '', stroke: '#2a6f4e', strokeWidth: 9, strokeLineCap: 'round', ...extra });
const pixels = () => {
  const el = engine.canvas.lowerCanvasEl;
  return Array.from(el.getContext('2d')!.getImageData(0, 0, el.width, el.height).data);
};

/** Counts how often `object` is drawn. */
function drawsOf(object: FabricObject): () => number {
  let count = 0;
  const render = object.render.bind(object);
  object.render = (ctx) => { count += 1; render(ctx); };
  return () => count;
}

/** Lays out a scene, renders it fully, applies `edit`, lets the frame render; returns the pixels and whether the bottom object was redrawn. */
async function afterEdit(edit: (bottom: FabricObject, top: FabricObject) => void): Promise<{ shown: number[]; redrawn: boolean }> {
  const bottom = new Rect({ left: 60, top: 40, width: 120, height: 90, fill: '#d8b04a', stroke: '#333', strokeWidth: 3 });
  const top = stroke(30, { stroke: '#a33' });
  engine.canvas.add(bottom, top);
  engine.canvas.renderAll();
  const draws = drawsOf(bottom);
  edit(bottom, top);
  await frame();
  await frame();
  return { shown: pixels(), redrawn: draws() > 0 };
}

/** What a full render of the same scene shows. */
function fullRender(): number[] {
  engine.canvas.requestRenderAll();
  engine.canvas.renderAll();
  return pixels();
}

describe('drawing only what was appended', () => {
  it.each([
    ['a stroke', () => stroke(90)],
    ['an eraser stroke', () => stroke(70, { stroke: '#000', strokeWidth: 24, globalCompositeOperation: 'destination-out' })],
    ['a translucent stroke', () => stroke(60, { stroke: 'rgba(20, 40, 200, 0.4)', strokeWidth: 30 })],
  ])('draws %s on top of the scene alone, with the pixels of a full render', async (_name, make) => {
    const { shown, redrawn } = await afterEdit(() => engine.append([make()]));
    expect(redrawn).toBe(false);
    expect(shown).toEqual(fullRender());
  });

  it.each<[string, (bottom: FabricObject, top: FabricObject) => void]>([
    ['a property set on an object below', (bottom) => { bottom.set('fill', '#1b4f8a'); engine.append([stroke(90)]); }],
    ['an object below rotated', (bottom) => { bottom.set('angle', 10); engine.append([stroke(90)]); }],
    ['the objects below reordered', (bottom) => { engine.canvas.moveObjectTo(bottom, 1); engine.append([stroke(90)]); }],
    ['an object below removed', (_bottom, top) => { engine.canvas.remove(top); engine.append([stroke(90)]); }],
    ['another render asked for after the append', (bottom) => { engine.append([stroke(90)]); bottom.visible = false; engine.canvas.requestRenderAll(); }],
    ['the view moved', () => { engine.setView({ zoom: 1.5, x: -20, y: 5 }); engine.append([stroke(90)]); }],
    ['a selection shown', (bottom) => { engine.select([bottom]); engine.append([stroke(90)]); }],
    ['the scene drawn over by a tool', () => { engine.canvas.getContext().fillRect(0, 0, 50, 50); engine.sceneDrawnOver(); engine.append([stroke(90)]); }],
  ])('renders everything again after %s', async (_name, edit) => {
    const { shown, redrawn } = await afterEdit(edit);
    expect(redrawn).toBe(true);
    expect(shown).toEqual(fullRender());
  });
});

describe('undo of an append', () => {
  const kinds = () => engine.canvas.getObjects().map((o) => o.type);

  it('undoes and redoes the appended objects whether or not their undo state was written yet', async () => {
    engine.canvas.add(new Rect({ left: 10, top: 10, width: 20, height: 20 }));
    engine.append([stroke(50)]);
    expect(engine.undoDepth).toBe(1);
    expect(engine.redoDepth).toBe(0);
    await engine.undo();
    expect(kinds()).toEqual(['rect']);
    await engine.redo();
    expect(kinds()).toEqual(['rect', 'path']);

    engine.append([stroke(80)]);
    await frame();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(engine.undoDepth).toBe(2);
    await engine.undo();
    expect(kinds()).toEqual(['rect', 'path']);
    await engine.undo();
    expect(kinds()).toEqual(['rect']);
  });

  it('keeps the drawing before the append as its undo state when the next edit follows at once', async () => {
    engine.append([stroke(50)]);
    engine.snapshot();
    engine.canvas.getObjects()[0].set('stroke', '#000');
    engine.commit();
    await engine.undo();
    expect(engine.canvas.getObjects()[0].stroke).toBe('#2a6f4e');
    await engine.undo();
    expect(kinds()).toEqual([]);
    expect(engine.undoDepth).toBe(0);
  });
});
