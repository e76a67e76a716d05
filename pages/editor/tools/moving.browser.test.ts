import { afterEach, describe, expect, it } from 'vitest';
import { ActiveSelection, Path, Rect } from 'fabric';
import { mountHarness, until, type Harness } from '../../test-support/engine-harness';
import { endNudge, nudge } from './index';
import { driftpadFields } from '../document/properties';

let h: Harness;
afterEach(() => h?.dispose());

const box = (left: number, top: number, extra: Record<string, unknown> = {}) => new Rect({
  left, top, width: 50, height: 50, originX: 'left', originY: 'top', strokeWidth: 0, fill: '#bae6fd', driftpadKind: 'shape', ...extra,
});

function scene(...objects: Rect[]): void {
  h.engine.canvas.add(...objects);
  h.engine.commit();
}

describe('dragging with the select tool', () => {
  it('snaps edges within 6 units and draws guides; Ctrl turns snapping off', () => {
    h = mountHarness('select');
    const moving = box(100, 100);
    const anchor = box(300, 300);
    scene(moving, anchor);
    // Drag so the right edge lands 4 units short of the anchor's left edge.
    h.down(125, 125);
    h.move(160, 200);
    h.move(271, 240);
    expect(moving.left).toBe(250);
    expect(moving.top).toBe(215);
    h.engine.canvas.renderAll();
    const guide = h.engine.canvas.getContext().getImageData(300, 268, 1, 28).data;
    const pink = Array.from({ length: 28 }, (_, i) => guide.slice(i * 4, i * 4 + 4)).filter(([r, g, b]) => r > 200 && g < 120 && b > 130);
    expect(pink.length).toBeGreaterThan(8);
    h.up(271, 240);
    h.engine.canvas.renderAll();
    expect(h.engine.canvas.getContext().getImageData(300, 280, 1, 1).data[3]).toBe(0);
    expect(h.engine.undoDepth).toBe(1);
    // Ctrl: no snapping.
    h.drag([[275, 240], [280, 240], [271, 240]], { ctrlKey: true });
    expect(moving.left).toBe(246);
  });

  it('keeps a snap while within 10 units', () => {
    h = mountHarness('select');
    const moving = box(100, 100);
    scene(moving, box(300, 400));
    h.down(125, 125);
    h.move(200, 130);
    h.move(321, 130); // left edge 296: snaps to 300
    expect(moving.left).toBe(300);
    h.move(333, 130); // 308: still within 10 of the kept snap
    expect(moving.left).toBe(300);
    h.move(336, 130); // 311: released
    expect(moving.left).toBe(311);
    h.up(336, 130);
  });

  it('locks a Shift drag to the axis moved farther', () => {
    h = mountHarness('select');
    const moving = box(100, 100);
    scene(moving);
    h.drag([[125, 125], [140, 130], [205, 140]], { shiftKey: true });
    expect([moving.left, moving.top]).toEqual([180, 100]);
  });

  it('ignores eraser strokes and connectors as snap candidates', () => {
    h = mountHarness('select');
    const moving = box(100, 100);
    const eraser = new Path('M 298 0 L 298 600', { stroke: '#171717', strokeWidth: 10, globalCompositeOperation: 'destination-out', selectable: false, evented: false });
    scene(moving, eraser as unknown as Rect);
    h.drag([[125, 125], [200, 125], [318, 125]]);
    expect(moving.left).toBe(293);
  });
});

describe('nudging', () => {
  it('a burst of ten arrow presses is one undo step; locked axes stay', async () => {
    h = mountHarness('select');
    const target = box(100, 100);
    scene(target);
    h.engine.select([target]);
    for (let i = 0; i < 10; i++) {
      expect(nudge(h.engine, i % 2 === 1 ? 10 : 1, 0)).toBe(true);
    }
    expect(target.left).toBe(100 + 5 * 1 + 5 * 10);
    expect(h.engine.undoDepth).toBe(1);
    h.key('ArrowRight', { up: true });
    expect(nudge(h.engine, 0, 3)).toBe(true);
    expect(h.engine.undoDepth).toBe(2);
    target.set({ lockMovementY: true });
    expect(nudge(h.engine, 0, 5)).toBe(false);
    endNudge(h.engine);
    await h.engine.undo();
    await h.engine.undo();
    expect(h.records()[0]).toMatchObject({ left: 100, top: 100 });
  });

  it('moves a multiple selection as one and does nothing without a selection', () => {
    h = mountHarness('select');
    const a = box(100, 100);
    const b = box(300, 100);
    scene(a, b);
    expect(nudge(h.engine, 1, 0)).toBe(false);
    h.engine.select([a, b]);
    expect(nudge(h.engine, 10, 10)).toBe(true);
    h.engine.canvas.discardActiveObject();
    expect(h.records().map((r) => [r.left, r.top])).toEqual([[110, 110], [310, 110]]);
  });
});

describe('duplicate drag', () => {
  it('Alt-dragging an object drags a copy with a new identity and leaves the source', async () => {
    h = mountHarness('select');
    const source = box(100, 100);
    scene(source);
    const id = driftpadFields(source).driftpadId;
    h.down(125, 125, { altKey: true });
    expect(h.engine.canvas.getObjects()).toHaveLength(1);
    h.move(200, 300, { altKey: true });
    await until(() => h.engine.canvas.getObjects().length === 2);
    h.move(225, 325, { altKey: true });
    h.up(225, 325, { altKey: true });
    const [original, copy] = h.engine.canvas.getObjects();
    expect(original).toBe(source);
    expect([source.left, source.top]).toEqual([100, 100]);
    expect([copy.left, copy.top]).toEqual([200, 300]);
    expect(driftpadFields(copy).driftpadId).not.toBe(id);
    expect(h.engine.undoDepth).toBe(1);
    await h.engine.undo();
    expect(h.engine.canvas.getObjects()).toHaveLength(1);
  });

  it('copies the whole selection, and a window blur removes the copies', async () => {
    h = mountHarness('select');
    const a = box(100, 100);
    const b = box(300, 100);
    scene(a, b);
    h.engine.select([a, b]);
    h.down(125, 125, { altKey: true });
    h.move(125, 300, { altKey: true });
    await until(() => h.engine.canvas.getObjects().length === 4);
    expect(h.engine.canvas.getActiveObject()).toBeInstanceOf(ActiveSelection);
    window.dispatchEvent(new Event('blur'));
    expect(h.engine.canvas.getObjects()).toEqual([a, b]);
  });

  it('Alt-dragging a connector bound to a node does nothing', async () => {
    h = mountHarness('select');
    const connector = new Path('M 100 100 L 300 100', {
      stroke: '#252c2a', strokeWidth: 6, driftpadKind: 'shape',
      driftpadConnection: { start: { x: 100, y: 100, nodeId: '11111111-2222-4333-8444-555555555555', anchor: 1 }, end: { x: 300, y: 100 }, arrow: true },
    });
    h.engine.canvas.add(connector);
    h.engine.commit();
    h.down(200, 100, { altKey: true });
    h.move(200, 300, { altKey: true });
    h.up(200, 300, { altKey: true });
    await new Promise((r) => setTimeout(r, 50));
    expect(h.engine.canvas.getObjects()).toHaveLength(1);
  });
});
