// The running editor: its own engine and tools, as the user has them, and the web view's bare floor;
// in Chromium a bare engine.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { floorFrames } from '../lib/floor-page';
import { run as runDrag } from './page';

export function run(steps: number): ReturnType<typeof runDrag> {
  const engine = (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine;
  if (!engine) throw new Error('the editor engine is not on the page');
  return runDrag(engine, steps);
}

/** A bare engine on its own canvas (Chromium). */
export function chromium(steps: number): ReturnType<typeof runDrag> {
  return runDrag(undefined, steps);
}

export const floor = floorFrames;
