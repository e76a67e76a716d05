// The running editor: its own engine and tools, as the user has them.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { run as runRouting } from './page';

const round = (values: number[]) => values.map((v) => Math.round(v * 100) / 100);

export async function run(): ReturnType<typeof runRouting> {
  const engine = (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine;
  if (!engine) throw new Error('the editor engine is not on the page');
  const figures = await runRouting(engine);
  return { ...figures, moveMs: round(figures.moveMs), reanchorShareMs: round(figures.reanchorShareMs), floorMs: round(figures.floorMs), replayBestMs: round(figures.replayBestMs) };
}
