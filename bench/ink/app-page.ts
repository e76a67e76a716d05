// The running editor: its own engine and tools, as the user has them.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import type { StrokeKind } from '../../pages/editor/brushes/index';
import { run as runInk } from './page';

export { floorFrames as floor } from '../lib/floor-page';

const round = (values: number[]) => values.map((v) => Math.round(v * 100) / 100);

export async function run(kinds: StrokeKind[], points: number, objects: number): ReturnType<typeof runInk> {
  const engine = (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine;
  if (!engine) throw new Error('the editor engine is not on the page');
  const figures = await runInk(kinds, points, objects, engine);
  // The driver stalls on large answers: two decimals are plenty.
  const brushes = figures.brushes.map((b) => ({ ...b, moveMs: round(b.moveMs), frameMs: round(b.frameMs), workMs: round(b.workMs), afterFrameMs: round(b.afterFrameMs) }));
  return { ...figures, brushes };
}
