import { afterEach, describe, expect, it, vi } from 'vitest';
import { StaticCanvas } from 'fabric';
import { AudienceStage } from './audience-stage';
import { LiveStrokeMirror } from './live-stroke-mirror';
import type { LiveStroke, SceneUpdate, SceneView } from './scene-types';

const VIEW: SceneView = { zoom: 1, x: 0, y: 0, width: 800, height: 600, background: 'paper', appearance: 'light' };
const rect = (id: string, left: number, fill = '#ff0000') => ({
  type: 'Rect', version: '7.4.0', originX: 'left', originY: 'top', left, top: 100, width: 100, height: 100, fill, strokeWidth: 0, driftpadId: id,
});
const baseline = (revision = 1): SceneUpdate => ({
  revision, reset: true, view: VIEW, order: ['a', 'b'], objects: { a: rect('a', 100), b: rect('b', 400, '#0000ff') },
  extras: {}, stroke: null, pointer: null,
});
const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

let root: HTMLDivElement | null = null;
function mount(resync = vi.fn()) {
  root = document.createElement('div');
  document.body.append(root);
  const stage = new AudienceStage(root, { resync });
  return { stage, resync };
}
afterEach(() => {
  root?.remove();
  root = null;
});

/** Alpha of the scene layer at a point of the presenter's canvas. */
function sceneAlpha(stage: AudienceStage, x: number, y: number, layer: StaticCanvas = stage.scene): number {
  const v = layer.viewportTransform;
  const r = layer.getRetinaScaling();
  const ctx = layer.getContext();
  return ctx.getImageData(Math.round((x * v[0] + v[4]) * r), Math.round((y * v[3] + v[5]) * r), 1, 1).data[3];
}

describe('AudienceStage', () => {
  it('stays hidden until a baseline is applied, then fits the view letterboxed into the window', async () => {
    const { stage } = mount();
    expect(stage.stage.hidden).toBe(true);
    stage.receive(baseline());
    await stage.settled();
    expect(stage.stage.hidden).toBe(false);
    const s = Math.min(innerWidth / 800, innerHeight / 600);
    expect([stage.stage.offsetWidth, stage.stage.offsetHeight]).toEqual([Math.round(800 * s), Math.round(600 * s)]);
    expect(stage.scene.viewportTransform[0]).toBeCloseTo(s);
    expect(sceneAlpha(stage, 150, 150)).toBe(255);
    expect(sceneAlpha(stage, 300, 150)).toBe(0);
  });

  it('a batch of deltas received together is drawn once, showing the last of them', async () => {
    const { stage } = mount();
    const applied = vi.fn();
    (stage as unknown as { options: { applied: () => void } }).options.applied = applied;
    stage.receive(baseline());
    await stage.settled();
    const renders = vi.spyOn(stage.scene, 'renderAll');
    for (let r = 2; r <= 6; r++) stage.receive({ revision: r, reset: false, light: { a: { left: 100 + r * 40 } } });
    await stage.settled();
    expect(renders).toHaveBeenCalledTimes(1);
    expect(applied).toHaveBeenCalledTimes(2);
    expect(sceneAlpha(stage, 400, 150)).toBe(255);
    expect(sceneAlpha(stage, 150, 150)).toBe(0);
  });

  it('moves an object by a light entry and replaces it by a whole record; a paper change alone keeps the objects', async () => {
    const { stage } = mount();
    stage.receive(baseline());
    await stage.settled();
    const [a, b] = stage.scene.getObjects();
    stage.receive({ revision: 2, reset: false, light: { a: { left: 250 } } });
    await stage.settled();
    expect(stage.scene.getObjects()[0]).toBe(a);
    expect(a.left).toBe(250);
    stage.receive({ revision: 3, reset: false, objects: { b: rect('b', 400, '#00ff00') } });
    await stage.settled();
    expect(stage.scene.getObjects()[0]).toBe(a);
    expect(stage.scene.getObjects()[1]).not.toBe(b);
    expect(stage.scene.getObjects()[1].fill).toBe('#00ff00');
    stage.receive({ revision: 4, reset: false, view: { ...VIEW, background: 'blueprint', appearance: 'dark' } });
    await stage.settled();
    expect(stage.paper.dataset.bg).toBe('blueprint');
    expect(document.documentElement.dataset.appearance).toBe('dark');
    expect(stage.scene.getObjects()[0]).toBe(a);
  });

  it('removes and disposes what the order no longer holds, and restacks by the order', async () => {
    const { stage } = mount();
    stage.receive(baseline());
    await stage.settled();
    stage.receive({ revision: 2, reset: false, order: ['b', 'a'] });
    await stage.settled();
    expect(stage.scene.getObjects().map((o) => (o as unknown as { driftpadId: string }).driftpadId)).toEqual(['b', 'a']);
    stage.receive({ revision: 3, reset: false, order: ['a'] });
    await stage.settled();
    expect(stage.scene.getObjects()).toHaveLength(1);
  });

  it('asks for a resync when a record cannot be revived, and keeps showing what it had', async () => {
    const { stage, resync } = mount();
    stage.receive(baseline());
    await stage.settled();
    stage.receive({ revision: 2, reset: false, objects: { c: { type: 'NoSuchShape', driftpadId: 'c' } }, order: ['a', 'b', 'c'] });
    await stage.settled();
    expect(resync).toHaveBeenCalledTimes(1);
    expect(stage.stage.hidden).toBe(false);
    expect(stage.scene.getObjects()).toHaveLength(2);
  });

  it('re-fits on a window resize without any message', async () => {
    const { stage } = mount();
    stage.receive(baseline());
    await stage.settled();
    const spy = vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(400);
    window.dispatchEvent(new Event('resize'));
    expect(stage.stage.offsetWidth).toBe(400);
    spy.mockRestore();
  });

  it('an eraser stroke in progress cuts through the objects, so the paper shows', async () => {
    const { stage } = mount();
    stage.receive(baseline());
    await stage.settled();
    expect(sceneAlpha(stage, 150, 150)).toBe(255);
    const eraser: LiveStroke = { id: 1, kind: 'eraser', color: '#000000', width: 20, points: [{ x: 110, y: 150 }, { x: 190, y: 150 }] };
    stage.receive({ revision: 2, reset: false, stroke: eraser });
    await frame();
    expect(sceneAlpha(stage, 150, 150)).toBe(0);
    expect(sceneAlpha(stage, 150, 110)).toBe(255);
  });
});

describe('LiveStrokeMirror', () => {
  const canvasOf = () => {
    const element = document.createElement('canvas');
    document.body.append(element);
    const canvas = new StaticCanvas(element, { width: 200, height: 200, renderOnAddRemove: false });
    return { canvas, remove: () => element.remove() };
  };
  const alphaAt = (canvas: StaticCanvas, x: number, y: number) => {
    const r = canvas.getRetinaScaling();
    return canvas.getContext().getImageData(Math.round(x * r), Math.round(y * r), 1, 1).data[3];
  };

  it('draws a one-point pen stroke as a round dot', () => {
    const { canvas, remove } = canvasOf();
    new LiveStrokeMirror().draw(canvas, { id: 1, kind: 'normal', color: '#000000', width: 10, points: [{ x: 50, y: 50 }] });
    expect(alphaAt(canvas, 50, 50)).toBe(255);
    expect(alphaAt(canvas, 53, 53)).toBeGreaterThan(0);
    expect(alphaAt(canvas, 60, 60)).toBe(0);
    remove();
  });

  it.each([
    ['pencil', 0.8],
    ['watercolor', 0.22],
  ] as const)('without the natural-media engine draws %s as a translucent line', (kind, alpha) => {
    const { canvas, remove } = canvasOf();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const mirror = new LiveStrokeMirror(() => { throw new Error('no WebGL2'); });
    mirror.draw(canvas, { id: 2, kind, color: '#000000', width: 12, seed: 5, points: [{ x: 20, y: 100 }, { x: 100, y: 100 }, { x: 180, y: 100 }] });
    expect(alphaAt(canvas, 100, 100)).toBeCloseTo(Math.round(alpha * 255), -1);
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
    remove();
  });

  it('draws the marker with the editor’s raster marker, incrementally', () => {
    const { canvas, remove } = canvasOf();
    const mirror = new LiveStrokeMirror();
    const stroke: LiveStroke = { id: 3, kind: 'marker', color: '#ff0000', width: 6, points: [20, 40, 60, 80].map((x) => ({ x, y: 100 })) };
    mirror.draw(canvas, stroke);
    expect(alphaAt(canvas, 40, 100)).toBeGreaterThan(40);
    expect(alphaAt(canvas, 140, 100)).toBe(0);
    stroke.points.push(...[100, 120, 140, 160, 180].map((x) => ({ x, y: 100 })));
    mirror.draw(canvas, stroke);
    expect(alphaAt(canvas, 140, 100)).toBeGreaterThan(40);
    remove();
  });
});
