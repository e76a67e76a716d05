import { afterEach, describe, expect, it, vi } from 'vitest';
import { StaticCanvas, type FabricObject } from 'fabric';
import { differingPixels, drawsOf } from '../../test-support/pixels';
import { AudienceStage } from './audience-stage';
import type { LiveStroke, ObjectRecord, SceneUpdate, SceneView } from './scene-types';

const VIEW: SceneView = { zoom: 1, x: 0, y: 0, width: 800, height: 500, background: 'paper', appearance: 'light' };

const rect = (id: string, left: number, top: number, fill: string): ObjectRecord => ({
  type: 'Rect', version: '7.4.0', originX: 'left', originY: 'top', left, top, width: 60, height: 40, fill,
  stroke: '#222222', strokeWidth: 3, driftpadId: id,
});
const path = (id: string, y: number, stroke: string, width: number, extra: Record<string, unknown> = {}): ObjectRecord => ({
  type: 'Path', version: '7.4.0', originX: 'left', originY: 'top', left: 20, top: y, fill: '', stroke, strokeWidth: width,
  strokeLineCap: 'round', path: [['M', 20, y], ['Q', 300, y + 90, 700, y + 10]], driftpadId: id, ...extra,
});

/**
 * Twelve rectangles below, the two that move, a translucent stroke, an
 * eraser stroke and twelve translucent rectangles above.
 */
function scene(): Record<string, ObjectRecord> {
  const objects: Record<string, ObjectRecord> = {};
  for (let i = 0; i < 12; i++) objects[`below${i}`] = rect(`below${i}`, 30 + i * 62, 40 + (i % 3) * 30, '#d8b04a');
  objects.m1 = rect('m1', 200, 200, '#4a7bd8');
  objects.m2 = rect('m2', 300, 230, 'rgba(200, 40, 40, 0.6)');
  objects.ink = path('ink', 150, 'rgba(20, 40, 200, 0.4)', 30);
  objects.eraser = path('eraser', 240, '#000000', 24, { globalCompositeOperation: 'destination-out' });
  for (let i = 0; i < 12; i++) objects[`above${i}`] = rect(`above${i}`, 40 + i * 62, 300 + (i % 2) * 25, 'rgba(40, 160, 90, 0.7)');
  return objects;
}

const baseline = (): SceneUpdate => {
  const objects = scene();
  return { revision: 1, reset: true, view: VIEW, order: Object.keys(objects), objects, extras: {}, stroke: null, pointer: null };
};

let root: HTMLDivElement | null = null;
async function shownStage(): Promise<AudienceStage> {
  root = document.createElement('div');
  document.body.append(root);
  const stage = new AudienceStage(root, { resync: vi.fn() });
  stage.receive(baseline());
  await stage.settled();
  return stage;
}
afterEach(() => {
  root?.remove();
  root = null;
});

const pixels = (canvas: StaticCanvas) => {
  const el = canvas.lowerCanvasEl;
  return el.getContext('2d')!.getImageData(0, 0, el.width, el.height).data;
};
/** What the library's own full render shows for the scene as it is now. */
function fullRenderPixels(canvas: StaticCanvas): Uint8ClampedArray {
  StaticCanvas.prototype.renderAll.call(canvas);
  return pixels(canvas);
}
const byId = (stage: AudienceStage, id: string) =>
  stage.scene.getObjects().find((o) => (o as FabricObject & { driftpadId?: string }).driftpadId === id)!;

/** The messages after the baseline: one per step, each received, applied and drawn before the pixels are compared. */
type Step = (revision: number, step: number) => Partial<SceneUpdate>;

const drag = (ids: string[]): Step => (_revision, step) => ({
  light: Object.fromEntries(ids.map((id, i) => [id, { left: 200 + i * 100 + step * 9, top: 200 + i * 30 + step * 5 }])),
});

async function play(stage: AudienceStage, steps: Step[], each: () => void = () => {}): Promise<number[]> {
  const differences: number[] = [];
  for (let i = 0; i < steps.length; i++) {
    const revision = i + 2;
    stage.receive({ revision, reset: false, ...steps[i](revision, i + 1) });
    await stage.settled();
    each();
    differences.push(differingPixels(pixels(stage.scene), fullRenderPixels(stage.scene)));
  }
  return differences;
}

describe('audience frames while objects are dragged', () => {
  it('draw the still objects from bitmaps, with the pixels of a full render', async () => {
    const stage = await shownStage();
    const stillDraws = [drawsOf(byId(stage, 'below3')), drawsOf(byId(stage, 'above5'))];
    const movedDraws = drawsOf(byId(stage, 'm1'));
    const drawsPerStep: number[][] = [];
    const differences = await play(stage, Array(6).fill(drag(['m1', 'm2'])), () => drawsPerStep.push(stillDraws.map((draws) => draws())));
    expect(differences).toEqual([0, 0, 0, 0, 0, 0]);
    // After the first step, each still object was drawn only by the reference render of the step before.
    for (let i = 1; i < drawsPerStep.length; i++) expect(drawsPerStep[i]).toEqual(drawsPerStep[i - 1].map((n) => n + 1));
    expect(movedDraws()).toBeGreaterThanOrEqual(12);
    expect(byId(stage, 'm1').left).toBe(200 + 6 * 9);
  });

  const eraserStroke: LiveStroke = { id: 7, kind: 'eraser', color: '#000000', width: 30, points: [{ x: 180, y: 215 }, { x: 420, y: 260 }] };
  it.each<[string, Step[]]>([
    ['the changing set changes', [drag(['m1', 'm2']), drag(['m1', 'm2']), drag(['below4']), drag(['below4']), drag(['m2', 'above2'])]],
    ['a live eraser stroke is drawn over the drag', [drag(['m1', 'm2']), (r, s) => ({ ...drag(['m1', 'm2'])(r, s), stroke: eraserStroke }),
      drag(['m1', 'm2']), (r, s) => ({ ...drag(['m1', 'm2'])(r, s), stroke: null })]],
    ['the view changes mid-drag', [drag(['m1', 'm2']), drag(['m1', 'm2']), (r, s) => ({ ...drag(['m1', 'm2'])(r, s), view: { ...VIEW, zoom: 1.25, x: -30, y: 12 } }),
      drag(['m1', 'm2']), () => ({ view: { ...VIEW, zoom: 0.8 } }), drag(['m1', 'm2'])]],
    ['an object is added and one removed mid-drag', [drag(['m1', 'm2']), () => {
      const order = Object.keys(scene()).filter((id) => id !== 'below2');
      order.splice(5, 0, 'new');
      return { order, objects: { new: rect('new', 220, 210, '#00aa66') } };
    }, drag(['m1', 'm2']), drag(['m1', 'm2'])]],
    ['a still object is restyled mid-drag', [drag(['m1', 'm2']), (r, s) => ({ light: { ...drag(['m1', 'm2'])(r, s).light, above3: { fill: '#6a1b9a' } } }),
      drag(['m1', 'm2'])]],
  ])('show the picture of a full render when %s', async (_name, steps) => {
    const stage = await shownStage();
    expect(await play(stage, steps)).toEqual(steps.map(() => 0));
  });

  it('apply every queued message in order and draw the newest state once', async () => {
    const stage = await shownStage();
    const renders = vi.spyOn(stage.scene, 'renderAll');
    const step = drag(['m1', 'm2']);
    for (let r = 2; r <= 7; r++) stage.receive({ revision: r, reset: false, ...step(r, r - 1) });
    stage.receive({ revision: 8, reset: false, order: Object.keys(scene()).filter((id) => id !== 'm2') });
    stage.receive({ revision: 9, reset: false, light: { m1: { left: 500 } } });
    await stage.settled();
    expect(renders).toHaveBeenCalledTimes(1);
    expect(byId(stage, 'm1').left).toBe(500);
    expect(byId(stage, 'm2')).toBeUndefined();
    expect(differingPixels(pixels(stage.scene), fullRenderPixels(stage.scene))).toBe(0);
  });
});
