import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Canvas, Path, Rect, type FabricObject } from 'fabric';
import { mountHarness, type Harness } from '../../test-support/engine-harness';
import { differingPixels, drawsOf } from '../../test-support/pixels';
import { createConnector, indexNodes } from '../diagrams/connectors';
import { createNode, defaultNodeStyle } from '../diagrams/nodes';
import { anchorPoint } from '../diagrams/routing';
import type { NodeGroup } from '../diagrams/model';

let h: Harness;
beforeEach(() => { h = mountHarness('select'); });
afterEach(() => h.dispose());

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const pixels = () => {
  const el = h.engine.canvas.lowerCanvasEl;
  return el.getContext('2d')!.getImageData(0, 0, el.width, el.height).data;
};

/** What the library's own full render shows for the scene as it is now. */
function fullRenderPixels(): Uint8ClampedArray {
  Canvas.prototype.renderAll.call(h.engine.canvas);
  return pixels();
}

const rect = (left: number, top: number, fill: string, extra: Record<string, unknown> = {}) =>
  new Rect({ left, top, width: 60, height: 40, fill, stroke: '#222', strokeWidth: 3, ...extra });
const stroke = (y: number, extra: Record<string, unknown> = {}) =>
  new Path(`M 20 ${y} Q 300 ${y + 90} 700 ${y + 10}`, { fill: '', stroke: '#2a6f4e', strokeWidth: 9, strokeLineCap: 'round', ...extra });

/**
 * Ten rectangles below, the moved ones, then translucent strokes, an eraser
 * and ten more rectangles above; returns the moved objects and a still one
 * from each side.
 */
function layeredScene(): { moved: FabricObject[]; below: FabricObject; above: FabricObject } {
  const canvas = h.engine.canvas;
  const below = Array.from({ length: 10 }, (_, i) => rect(30 + i * 70, 60 + (i % 3) * 30, '#d8b04a'));
  const moved = [rect(200, 200, '#4a7bd8'), rect(300, 230, 'rgba(200, 40, 40, 0.6)')];
  const middle = [stroke(150, { stroke: 'rgba(20, 40, 200, 0.4)', strokeWidth: 30 }), stroke(240, { stroke: '#000', strokeWidth: 24, globalCompositeOperation: 'destination-out' })];
  const above = Array.from({ length: 10 }, (_, i) => rect(40 + i * 70, 280 + (i % 2) * 25, 'rgba(40, 160, 90, 0.7)'));
  canvas.add(...below, ...moved, ...middle, ...above);
  h.engine.commit();
  return { moved, below: below[3], above: above[5] };
}

/** Presses on (x, y), moves in steps of (dx, dy) calling `each` after every frame, releases. */
async function dragBy(x: number, y: number, dx: number, dy: number, steps: number, each: (step: number) => void): Promise<void> {
  h.down(x, y);
  await frame();
  for (let i = 1; i <= steps; i++) {
    h.move(x + dx * i, y + dy * i);
    await frame();
    each(i);
  }
  h.up(x + dx * steps, y + dy * steps);
  await frame();
}

describe('frames of a drag', () => {
  it('draw the still objects from bitmaps, with the pixels of a full render, and everything again once released', async () => {
    const { moved, below, above } = layeredScene();
    h.engine.select(moved);
    await frame();
    const stillDraws = [drawsOf(below), drawsOf(above)];
    const movedDraws = drawsOf(moved[0]);
    const leftBefore = h.engine.canvas.getActiveObject()!.left;
    const differences: number[] = [];
    const drawsPerStep: number[][] = [];
    await dragBy(230, 220, 9, 5, 6, () => {
      drawsPerStep.push(stillDraws.map((draws) => draws()));
      differences.push(differingPixels(pixels(), fullRenderPixels()));
    });
    expect(differences).toEqual([0, 0, 0, 0, 0, 0]);
    // After the first move, each still object was drawn only by the reference render of the step before.
    for (let i = 1; i < drawsPerStep.length; i++) expect(drawsPerStep[i]).toEqual(drawsPerStep[i - 1].map((n) => n + 1));
    expect(movedDraws()).toBeGreaterThanOrEqual(12);
    expect(h.engine.canvas.getActiveObject()!.left - leftBefore).toBeGreaterThan(40);
    // The release renders everything.
    const lastStep = drawsPerStep[drawsPerStep.length - 1];
    expect(stillDraws.map((draws) => draws())).toEqual(lastStep.map((n) => n + 2));
    expect(differingPixels(pixels(), fullRenderPixels())).toBe(0);
  });

  it.each<[string, (scene: ReturnType<typeof layeredScene>, step: number) => void]>([
    ['a still object changed by the drag', ({ above }, step) => { if (step === 2) above.set('fill', '#6a1b9a'); }],
    ['a still object removed during the drag', ({ below }, step) => { if (step === 2) h.engine.canvas.remove(below); }],
    ['the view moved during the drag', (_scene, step) => { if (step === 3) h.engine.setView({ zoom: 1.25, x: -30, y: 12 }, false); }],
  ])('show %s as a full render would', async (_name, change) => {
    const scene = layeredScene();
    h.engine.select(scene.moved);
    await frame();
    const differences: number[] = [];
    h.engine.canvas.on('object:moving', () => change(scene, differences.length + 1));
    await dragBy(230, 220, 7, 6, 5, () => differences.push(differingPixels(pixels(), fullRenderPixels())));
    expect(differences).toEqual([0, 0, 0, 0, 0]);
  });

  it('moves a node with its bound connector and label live, as a full render shows them', async () => {
    const canvas = h.engine.canvas;
    canvas.add(...Array.from({ length: 12 }, (_, i) => rect(20 + i * 60, 20, '#d8b04a')));
    const a = createNode('rectangle', { left: 100, top: 200, width: 164, height: 64 }, defaultNodeStyle('rectangle'), 'A');
    const b = createNode('rectangle', { left: 500, top: 380, width: 164, height: 64 }, defaultNodeStyle('rectangle'), 'B');
    canvas.add(a, b);
    const index = indexNodes([a, b]);
    const end = (node: NodeGroup, anchor: 1 | 3) => ({ ...anchorPoint(index.byId.get(node.driftpadId)!, anchor), nodeId: node.driftpadId, anchor });
    const arrow = createConnector(end(a, 1), end(b, 3), { arrow: true, color: '#3f474d', width: 1.5 }, index);
    arrow.driftpadConnection.title = 'Yes';
    canvas.insertAt(12, arrow);
    canvas.add(...Array.from({ length: 12 }, (_, i) => rect(20 + i * 60, 520, 'rgba(40, 160, 90, 0.7)')));
    h.engine.commit();
    h.engine.select([b]);
    await frame();
    const arrowDraws = drawsOf(arrow);
    const stillDraws = drawsOf(canvas.getObjects()[3]);
    const differences: number[] = [];
    await dragBy(582, 412, -8, -10, 5, () => differences.push(differingPixels(pixels(), fullRenderPixels())));
    expect(differences).toEqual([0, 0, 0, 0, 0]);
    // The connector was known to move from the start: one bitmap, five reference renders, the release.
    expect(stillDraws()).toBe(1 + 5 + 1);
    // Drawn live on every move (and once more by each reference render).
    expect(arrowDraws()).toBeGreaterThanOrEqual(10);
  });
});
