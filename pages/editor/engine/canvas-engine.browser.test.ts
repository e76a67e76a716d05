import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Path, Rect, Textbox, type FabricObject } from 'fabric';
import { CanvasEngine, INCOMPLETE_DRAWING } from './canvas-engine';
import { ReadCancelled } from '../document/reader';
import { driftpadFields } from '../document/properties';

const ID_NODE = '11111111-2222-4333-8444-555555555555';
let engine: CanvasEngine;
let paper: HTMLDivElement;
let changes = 0;

function mount(): CanvasEngine {
  paper = document.createElement('div');
  paper.style.cssText = 'position:fixed;left:0;top:0;width:800px;height:600px';
  const canvas = document.createElement('canvas');
  paper.append(canvas);
  document.body.append(paper);
  const mounted = new CanvasEngine({ canvasElement: canvas, paperElement: paper });
  mounted.onChange(() => { changes += 1; });
  return mounted;
}

beforeEach(() => {
  changes = 0;
  engine = mount();
});
afterEach(() => {
  engine.dispose();
  paper.remove();
});

const rect = (left: number, extra: Record<string, unknown> = {}) => new Rect({ left, top: 10, width: 40, height: 30, ...extra });
function addEdit(object: FabricObject): void {
  engine.snapshot();
  engine.canvas.add(object);
  engine.commit();
}
const ids = () => engine.canvas.getObjects().map((o) => driftpadFields(o).driftpadId);

function events<T>(name: string): T[] {
  const seen: T[] = [];
  window.addEventListener(name, (e) => seen.push((e as CustomEvent<T>).detail));
  return seen;
}

describe('view', () => {
  it('zooms in steps clamped to 10%..800% and fits content up to 400%', () => {
    engine.setView({ zoom: 7.5, x: 0, y: 0 });
    engine.zoomIn();
    expect(engine.view.zoom).toBe(8);
    engine.setView({ zoom: 0.11, x: 0, y: 0 });
    engine.zoomOut();
    expect(engine.view.zoom).toBeCloseTo(0.1, 12);
    engine.canvas.add(rect(100, { width: 10, height: 10, originX: 'left', originY: 'top', strokeWidth: 0 }));
    engine.fitContent(100);
    expect(engine.view).toEqual({ zoom: 4, x: 400 - 105 * 4, y: 300 - 15 * 4 });
    engine.canvas.remove(...engine.canvas.getObjects());
    engine.fitContent(100);
    expect(engine.view).toEqual({ zoom: 1, x: 0, y: 0 });
  });

  it('announces every view change with the grid size and marks the document changed', () => {
    const seen = events<{ zoom: number; gridSize: number }>('driftpad:view');
    engine.zoomAt(100, 100, 2);
    expect(seen.at(-1)).toMatchObject({ zoom: 2, gridSize: 48 });
    expect(changes).toBe(1);
  });

  it('pans with the wheel in line mode and zooms with Ctrl+wheel about the pointer', () => {
    const target = engine.canvas.wrapperEl;
    target.dispatchEvent(new WheelEvent('wheel', { deltaY: 3, deltaMode: 1, clientX: 10, clientY: 10, bubbles: true, cancelable: true }));
    expect(engine.view).toEqual({ zoom: 1, x: 0, y: -48 });
    const wheel = new WheelEvent('wheel', { deltaY: -100, ctrlKey: true, clientX: 200, clientY: 100, bubbles: true, cancelable: true });
    target.dispatchEvent(wheel);
    expect(wheel.defaultPrevented).toBe(true);
    expect(engine.view.zoom).toBeCloseTo(1.1052, 4);
    expect((200 - engine.view.x) / engine.view.zoom).toBeCloseTo(200, 9);
    expect(changes).toBe(2);
  });

  it('pans with Space held and left drag, with grab then grabbing cursors; only the end marks a change', () => {
    const target = engine.canvas.wrapperEl;
    const pointer = (type: string, x: number, y: number) =>
      target.dispatchEvent(new PointerEvent(type, { pointerId: 7, button: 0, buttons: 1, clientX: x, clientY: y, bubbles: true, pointerType: 'mouse' }));
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' }));
    expect(engine.canvas.upperCanvasEl.style.cursor).toBe('grab');
    pointer('pointerdown', 100, 100);
    expect(engine.canvas.upperCanvasEl.style.cursor).toBe('grabbing');
    pointer('pointermove', 130, 90);
    pointer('pointermove', 150, 80);
    expect(engine.view).toEqual({ zoom: 1, x: 50, y: -20 });
    expect(changes).toBe(0);
    pointer('pointerup', 150, 80);
    expect(changes).toBe(1);
    window.dispatchEvent(new KeyboardEvent('keyup', { code: 'Space', key: ' ' }));
    expect(engine.canvas.upperCanvasEl.style.cursor).not.toMatch(/grab/);
  });

  it('does not take Space while an input has the focus', () => {
    const input = document.createElement('input');
    document.body.append(input);
    input.focus();
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Space', key: ' ' }));
    expect(engine.canvas.upperCanvasEl.style.cursor).not.toBe('grab');
    input.remove();
  });

  it('pans and pinches with two fingers, cancelling the tool once', () => {
    let cancels = 0;
    engine.registerTool({ name: 'pen', cursor: 'crosshair', cancel: () => { cancels += 1; } });
    engine.setTool('pen');
    const target = engine.canvas.wrapperEl;
    const touch = (type: string, id: number, x: number, y: number) =>
      target.dispatchEvent(new PointerEvent(type, { pointerId: id, pointerType: 'touch', clientX: x, clientY: y, bubbles: true }));
    touch('pointerdown', 1, 100, 100);
    touch('pointerdown', 2, 200, 100);
    touch('pointermove', 2, 300, 100);
    expect(cancels).toBe(1);
    expect(engine.view.zoom).toBeCloseTo(2, 9);
    touch('pointerup', 1, 100, 100);
    expect(changes).toBe(0);
    touch('pointerup', 2, 300, 100);
    expect(changes).toBe(1);
  });
});

describe('documents', () => {
  it('refuses a partial document with "Incomplete drawing", leaving canvas and history untouched', async () => {
    addEdit(rect(1));
    const before = JSON.stringify(engine.serializeCanvas());
    const bad = { version: 4, json: { objects: [{ type: 'Rect', left: '12.5' }] } };
    await expect(engine.replaceDocument(bad)).rejects.toThrow(INCOMPLETE_DRAWING);
    expect(JSON.stringify(engine.serializeCanvas())).toBe(before);
    expect(engine.undoDepth).toBe(1);
  });

  const words = (length: number) => 'lorem ipsum dolor sit amet '.repeat(Math.ceil(length / 27)).slice(0, length);
  const boxes = (count: number, length: number) => ({ version: 4, json: { objects: Array.from({ length: count }, (_, i) => (
    { type: 'Textbox', left: (i % 50) * 320, top: Math.floor(i / 50) * 400, width: 300, fontSize: 16, text: words(length) })) } });

  it('gives up a load still reading for a later one, and for a cancel, leaving the scene as it was', async () => {
    addEdit(rect(1));
    const before = JSON.stringify(engine.serializeCanvas());
    const cancelled = engine.replaceDocument(boxes(3_000, 1_500));
    expect(engine.loading).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    engine.cancelLoad();
    await expect(cancelled).rejects.toBeInstanceOf(ReadCancelled);
    expect(JSON.stringify(engine.serializeCanvas())).toBe(before);
    expect([engine.loading, engine.undoDepth]).toEqual([false, 1]);

    const superseded = engine.replaceDocument(boxes(3_000, 1_500));
    const later = engine.replaceDocument({ version: 4, json: { objects: [shape] } });
    await expect(superseded).rejects.toBeInstanceOf(ReadCancelled);
    await later;
    expect(engine.canvas.getObjects()).toHaveLength(1);
  });

  it('opens a drawing of a text of 100,000 lines and one of 1 MB, and saves back the texts it read', async () => {
    const doc = { version: 4, json: { objects: [
      { type: 'IText', left: 0, top: 0, fontSize: 16, text: 'line\n'.repeat(100_000) },
      { type: 'Textbox', left: 400, top: 0, width: 300, fontSize: 16, text: words(1_000_000) },
    ] } };
    await engine.replaceDocument(doc);
    const saved = (engine.documentSnapshot().json as unknown as { objects: { text: string }[] }).objects;
    expect(saved.map((o) => o.text)).toEqual(doc.json.objects.map((o) => o.text));
  });

  const PNG_1PX = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
  const shape = { type: 'Rect', originX: 'left', originY: 'top', left: 10, top: 20, width: 30, height: 40, fill: '#ffffff' };
  const refused: [string, unknown][] = [
    ['a null left', { version: 4, json: { objects: [{ ...shape, left: null }] } }],
    ['a pattern record', { version: 4, json: { objects: [{ type: 'Pattern', source: PNG_1PX, repeat: 'repeat' }] } }],
    ['a canvas clip shape of an unknown class', { version: 4, json: { objects: [shape], clipPath: { type: 'Foo' } } }],
    ['a canvas clip shape that is a pattern', { version: 4, json: { objects: [shape], clipPath: { type: 'Pattern', source: PNG_1PX } } }],
    ['an object clip shape of an unknown class', { version: 4, json: { objects: [{ ...shape, clipPath: { type: 'Foo' } }] } }],
  ];

  it.each(refused)('refuses %s, leaving the scene, view, paper and history as they were; later loads work', async (_name, bad) => {
    await engine.replaceDocument({ version: 4, json: { objects: [shape] }, background: 'grid', viewport: { zoom: 2, x: 5, y: 6 } });
    addEdit(rect(1));
    const before = JSON.stringify(engine.documentSnapshot().json);
    await expect(engine.replaceDocument(bad)).rejects.toThrow(INCOMPLETE_DRAWING);
    expect(JSON.stringify(engine.documentSnapshot().json)).toBe(before);
    expect([engine.background, engine.view, engine.undoDepth]).toEqual(['grid', { zoom: 2, x: 5, y: 6 }, 1]);
    expect(() => engine.canvas.renderAll()).not.toThrow();
    await engine.undo();
    expect(engine.canvas.getObjects()).toHaveLength(1);
    await engine.replaceDocument({ version: 4, json: { objects: [shape, shape] } });
    expect(engine.canvas.getObjects()).toHaveLength(2);
    expect(() => engine.canvas.renderAll()).not.toThrow();
  });

  it('puts the earlier scene back when the swap itself fails', async () => {
    addEdit(rect(1));
    addEdit(rect(2));
    const before = JSON.stringify(engine.serializeCanvas());
    const kept = engine.canvas.getObjects();
    engine.hooks.afterRestore = () => { throw new TypeError('e.set is not a function'); };
    await expect(engine.replaceDocument({ version: 4, json: { objects: [shape] } }, true)).rejects.toThrow(INCOMPLETE_DRAWING);
    expect(engine.canvas.getObjects()).toEqual(kept);
    expect(JSON.stringify(engine.serializeCanvas())).toBe(before);
    expect([engine.undoDepth, engine.restoring]).toEqual([2, false]);
    engine.hooks.afterRestore = undefined;
    await engine.replaceDocument({ version: 4, json: { objects: [shape] } }, true);
    expect([engine.canvas.getObjects().length, engine.undoDepth]).toEqual([1, 3]);
  });

  it('loads paper and view, clears history, and announces both without marking a change', async () => {
    addEdit(rect(1));
    const backgrounds = events<{ background: string }>('driftpad:background');
    await engine.replaceDocument({ version: 4, json: { objects: [] }, background: 'kraft', viewport: { zoom: 50, x: 0, y: 0 } });
    expect(engine.background).toBe('kraft');
    expect(backgrounds.at(-1)).toEqual({ background: 'kraft' });
    expect(engine.undoDepth).toBe(0);
    expect(changes).toBe(1); // only the edit before the load
    expect(engine.view.zoom).toBe(50);
    engine.zoomIn();
    expect(engine.view.zoom).toBe(8);
  });

  it('keeps a connector bound to the first of two objects sharing an identity', async () => {
    const node = { type: 'Rect', width: 10, height: 10, driftpadId: ID_NODE };
    const connector = { type: 'Path', path: [['M', 0, 0], ['L', 5, 5]],
      driftpadConnection: { start: { x: 0, y: 0, nodeId: ID_NODE, anchor: 1 }, end: { x: 5, y: 5 }, arrow: false } };
    await engine.replaceDocument({ version: 4, json: { objects: [node, { ...node, left: 50 }, connector] } });
    const [first, second, path] = engine.canvas.getObjects();
    expect(driftpadFields(first).driftpadId).toBe(ID_NODE);
    expect(driftpadFields(second).driftpadId).not.toBe(ID_NODE);
    expect(driftpadFields(path).driftpadConnection!.start.nodeId).toBe(ID_NODE);
  });

  it('writes a version 4 document with the view and paper, in key order', async () => {
    await engine.replaceDocument({ version: 3, json: JSON.stringify({ objects: [{ type: 'Rect', width: 3, height: 4 }] }), background: 'grid' });
    engine.setView({ zoom: 2, x: 5, y: 6 });
    const doc = engine.documentSnapshot();
    expect(Object.keys(doc)).toEqual(['version', 'json', 'viewport', 'background', 'updatedAt']);
    expect(doc).toMatchObject({ version: 4, viewport: { zoom: 2, x: 5, y: 6 }, background: 'grid' });
    expect(typeof doc.json).toBe('object');
  });

  it('re-derives smart colours per appearance and writes the dark values under the same tokens', async () => {
    const text = { type: 'IText', text: 'a', fill: '#000000', driftpadKind: 'text', driftpadColorToken: 'ink' };
    const shape = { type: 'Rect', width: 5, height: 5, stroke: '#000000', driftpadKind: 'shape', driftpadColorToken: 'coral',
      driftpadFillToken: 'sage', driftpadFillStrength: 0.5 };
    await engine.replaceDocument({ version: 4, json: { objects: [text, shape] } });
    const [t, s] = engine.canvas.getObjects();
    expect([t.fill, s.stroke, s.fill]).toEqual(['#252c2a', '#b85d5b', '#a6b9ae']);
    engine.setAppearance('dark');
    const saved = engine.documentSnapshot();
    const [savedText, savedShape] = (saved.json as { objects: Record<string, unknown>[] }).objects;
    expect([savedText.fill, savedText.driftpadColorToken]).toEqual(['#f1efe9', 'ink']);
    expect(savedShape.stroke).toBe('#ef8b88');
    engine.setAppearance('light');
    await engine.replaceDocument(saved);
    expect(engine.canvas.getObjects()[0].fill).toBe('#252c2a');
  });

  it('starts the pen in the ink smart colour, which stays visible on dark appearance and dark papers', async () => {
    expect(engine.style).toMatchObject({ color: '#252c2a', colorToken: 'ink' });
    engine.setAppearance('dark');
    expect(engine.style.color).toBe('#f1efe9');
    engine.setAppearance('light');
    await engine.replaceDocument({ version: 4, json: { objects: [] }, background: 'slate' });
    expect(engine.style.color).not.toBe('#252c2a');
    engine.setBackground('paper');
    expect(engine.style.color).toBe('#252c2a');
  });
});

describe('history', () => {
  it('after 101 edits the first one can no longer be undone', async () => {
    for (let i = 0; i < 101; i++) addEdit(rect(i));
    for (let i = 0; i < 100; i++) await engine.undo();
    expect(engine.canvas.getObjects()).toHaveLength(1);
    await engine.undo();
    expect(engine.canvas.getObjects()).toHaveLength(1);
  });

  it('undo of a stroke keeps the current view; a pan alone has nothing to undo', async () => {
    engine.setView({ zoom: 1, x: 40, y: 40 });
    await engine.undo();
    expect(engine.view).toEqual({ zoom: 1, x: 40, y: 40 });
    addEdit(new Path('M 0 0 L 10 10', { stroke: '#000' }));
    engine.setView({ zoom: 2, x: -5, y: 3 });
    await engine.undo();
    expect(engine.canvas.getObjects()).toHaveLength(0);
    expect(engine.view).toEqual({ zoom: 2, x: -5, y: 3 });
    await engine.redo();
    expect(engine.canvas.getObjects()).toHaveLength(1);
  });

  it('a stroke appended on top is linked and announced alone; an identity it brings that is taken below is renewed', () => {
    addEdit(rect(1));
    addEdit(rect(2));
    engine.sceneChanges.take();
    const taken = driftpadFields(engine.canvas.getObjects()[0]).driftpadId;
    const fresh = new Path('M 0 0 L 10 10', { stroke: '#000' });
    const copied = new Path('M 5 5 L 20 20', { stroke: '#000', driftpadId: taken } as never);
    const changed = changes;
    engine.append([fresh, copied]);
    expect(new Set(ids()).size).toBe(4);
    expect(ids().slice(0, 2)).toContain(taken);
    expect(changes).toBe(changed + 1);
    const announced = engine.sceneChanges.take();
    expect(announced).toEqual({ all: false, objects: [fresh, copied] });
    expect(engine.sceneChanges.take()).toEqual({ all: false, objects: [] });
  });

  it('strokes appended in a row before their undo states are written undo one by one', async () => {
    addEdit(rect(1));
    const texts = [JSON.stringify(engine.serializeCanvas())];
    for (let i = 0; i < 3; i++) {
      engine.append([new Path(`M ${i} 0 L 10 ${10 + i}`, { stroke: '#000' })]);
      texts.push(JSON.stringify(engine.serializeCanvas()));
    }
    expect(engine.undoDepth).toBe(4);
    for (let i = 2; i >= 0; i--) {
      await engine.undo();
      expect(JSON.stringify(engine.serializeCanvas())).toBe(texts[i]);
    }
    await engine.redo();
    expect(JSON.stringify(engine.serializeCanvas())).toBe(texts[1]);
  });

  it('a save in the middle of an edit writes what the objects hold now, even changed around their setter', async () => {
    const text = new Textbox('before', { left: 10, top: 10, width: 200 });
    addEdit(text);
    engine.documentText();
    engine.snapshot();
    text.text = 'typed';
    expect(JSON.parse(engine.documentText()).json.objects[0].text).toBe('typed');
    engine.commit();
    text.text = 'typed again';
    engine.commit();
    expect(JSON.parse(engine.documentText()).json.objects[0].text).toBe('typed again');
  });

  it('counts scene revisions and marks the document changed on undo and redo', async () => {
    addEdit(rect(1));
    const revision = engine.sceneRevision;
    const changed = changes;
    await engine.undo();
    await engine.redo();
    expect(engine.sceneRevision).toBe(revision + 2);
    expect(changes).toBe(changed + 2);
  });
});

describe('clipboard and order', () => {
  it('pastes copies at +20, +40, +60 with fresh identities; copying again resets', async () => {
    addEdit(rect(100, { originX: 'left', originY: 'top' }));
    engine.select(engine.canvas.getObjects());
    engine.copy();
    for (let i = 0; i < 3; i++) await engine.paste();
    expect(engine.canvas.getObjects().map((o) => o.left)).toEqual([100, 120, 140, 160]);
    expect(new Set(ids()).size).toBe(4);
    engine.select([engine.canvas.getObjects()[3]]);
    engine.copy();
    await engine.paste();
    expect(engine.canvas.getObjects().at(-1)!.left).toBe(180);
  });

  it('copies a multiple selection in scene coordinates and pastes it as a multiple selection', async () => {
    addEdit(rect(0, { originX: 'left', originY: 'top' }));
    addEdit(rect(300, { originX: 'left', originY: 'top' }));
    engine.selectAll();
    engine.copy();
    await engine.paste();
    const [, , a, b] = engine.canvas.getObjects();
    engine.canvas.discardActiveObject();
    expect([a.left, b.left]).toEqual([20, 320]);
    expect([a.top, b.top]).toEqual([30, 30]);
  });

  it('keeps bindings inside a pasted copy and drops bindings to the originals', async () => {
    const node = rect(0);
    addEdit(node);
    const nodeId = driftpadFields(node).driftpadId!;
    const path = new Path('M 0 0 L 50 50', { stroke: '#000' });
    driftpadFields(path).driftpadConnection = { start: { x: 0, y: 0, nodeId, anchor: 1 }, end: { x: 50, y: 50 }, arrow: true };
    addEdit(path);
    engine.select([path]);
    engine.copy();
    await engine.paste();
    expect(driftpadFields(engine.canvas.getObjects()[2]).driftpadConnection!.start).toEqual({ x: 0, y: 0 });
    engine.select([node, path]);
    engine.copy();
    await engine.paste();
    const [, , , nodeCopy, pathCopy] = engine.canvas.getObjects();
    expect(driftpadFields(pathCopy).driftpadConnection!.start.nodeId).toBe(driftpadFields(nodeCopy).driftpadId);
  });

  it('bring forward with the two top objects selected changes nothing and takes no undo step', () => {
    const [a, b, c] = [rect(1), rect(2), rect(3)];
    for (const o of [a, b, c]) addEdit(o);
    const depth = engine.undoDepth;
    engine.select([b, c]);
    engine.bringForward();
    expect(engine.undoDepth).toBe(depth);
    engine.select([a]);
    engine.bringToFront();
    engine.canvas.discardActiveObject();
    expect(engine.canvas.getObjects()).toEqual([b, c, a]);
    expect(engine.undoDepth).toBe(depth + 1);
  });

  it('keeps a connector label directly above its connector when reordering', () => {
    const connector = new Path('M 0 0 L 9 9', { stroke: '#000' });
    const other = rect(5);
    for (const o of [connector, other]) addEdit(o);
    const label = new Textbox('Yes', { width: 40 });
    driftpadFields(label).driftpadConnectionLabel = driftpadFields(connector).driftpadId;
    addEdit(label);
    engine.select([connector]);
    engine.bringToFront();
    engine.canvas.discardActiveObject();
    expect(engine.canvas.getObjects()).toEqual([other, connector, label]);
  });

  it('deletes the selection and clears everything as undoable edits', async () => {
    const [a, b] = [rect(1), rect(2)];
    for (const o of [a, b]) addEdit(o);
    engine.select([a]);
    engine.delete();
    expect(engine.canvas.getObjects()).toEqual([b]);
    engine.clear();
    expect(engine.canvas.getObjects()).toHaveLength(0);
    await engine.undo();
    await engine.undo();
    expect(engine.canvas.getObjects()).toHaveLength(2);
  });
});

describe('large drawings', () => {
  it('pan over a bitmap of the last frame, then redraw for real when the view settles', async () => {
    const red = (left: number) => new Rect({ left, top: 10, width: 10, height: 10, originX: 'left', originY: 'top', fill: '#ff0000', strokeWidth: 0 });
    engine.canvas.add(red(210), red(900));
    for (let i = 0; i < 600; i++) engine.canvas.add(new Rect({ left: 10 + (i % 10), top: 400, width: 1, height: 1, fill: '#00ff00', strokeWidth: 0 }));
    engine.canvas.renderAll();
    const pixel = (x: number, y: number) => [...engine.canvas.getContext().getImageData(x, y, 1, 1).data];
    expect(pixel(215, 15)).toEqual([255, 0, 0, 255]);
    engine.setView({ zoom: 1, x: -200, y: 0 }, false);
    expect(pixel(15, 15)).toEqual([255, 0, 0, 255]); // moved with the bitmap
    expect(pixel(705, 15)[3]).toBe(0); // off the old frame: not drawn yet
    engine.setView({ zoom: 1, x: -200, y: 0 }, true);
    await new Promise((resolve) => setTimeout(resolve, 200));
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(pixel(705, 15)).toEqual([255, 0, 0, 255]);
    expect(pixel(15, 15)).toEqual([255, 0, 0, 255]);
  });
});

describe('selection handles', () => {
  it('finds a handle where the object is now, after moves and zooms', () => {
    const box = rect(100, { width: 40, height: 40, originX: 'left', originY: 'top', strokeWidth: 0 });
    engine.canvas.add(box);
    engine.canvas.setActiveObject(box);
    const handleAt = (x: number, y: number) => box.findControl({ x, y } as never)?.key;
    expect(handleAt(140, 50)).toBe('br');
    box.set({ left: 300, top: 200 });
    box.setCoords();
    expect(handleAt(140, 50)).toBeUndefined();
    expect(handleAt(340, 240)).toBe('br');
    engine.setView({ zoom: 2, x: -100, y: 0 });
    box.setCoords();
    expect(handleAt(2 * 340 - 100, 2 * 240)).toBe('br');
  });
});
