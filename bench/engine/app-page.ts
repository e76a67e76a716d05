// The running editor: the page's own engine, with its paper, rulers and
// change listeners, as the user has it; and the floor and layer steps the
// driver times around the same figures.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { measure, type EngineFigures } from './figures';

export { floorFrames as floor } from '../lib/floor-page';
export { prepare, step, restore } from './layers';

export function run(counts: number[], frames: number): Promise<EngineFigures[]> {
  const engine = (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine;
  if (!engine) throw new Error('the editor engine is not on the page');
  return measure(engine, counts, frames);
}
