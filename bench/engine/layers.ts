// Runs in the application's editor page: the frame time of panning with the
// editor's layers added one at a time on top of a bare canvas, so each
// layer's share of a frame shows. The driver reads the application's CPU time
// around each step.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { drawing, frame, timed } from './figures';
import { floorFrames } from '../lib/floor-page';

const engine = (): CanvasEngine => {
  const found = (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine;
  if (!found) throw new Error('the editor engine is not on the page');
  return found;
};

/** Each step shows what the step before showed and one layer more. */
export const STEPS = ['bare canvas', 'engine canvases', '+ paper', '+ rulers', '+ floating chrome',
  'chrome, no backdrop blur', 'chrome, no blur or shadow'] as const;
type Step = typeof STEPS[number];

const HIDDEN: Record<Exclude<Step, 'bare canvas'>, string> = {
  'engine canvases': '.editor > :not(.paper), .ruler, .ruler-origin { display: none !important } .paper { background-image: none !important }',
  '+ paper': '.editor > :not(.paper), .ruler, .ruler-origin { display: none !important }',
  '+ rulers': '.editor > :not(.paper) { display: none !important }',
  '+ floating chrome': '',
  // The chrome's two software-costly effects taken off in turn (they repaint with the canvas below).
  'chrome, no backdrop blur': '* { backdrop-filter: none !important; -webkit-backdrop-filter: none !important }',
  'chrome, no blur or shadow': '* { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; box-shadow: none !important }',
};

let style: HTMLStyleElement | null = null;

const rulersShown = (): boolean => document.querySelector('.ruler') !== null;

/** The rulers' shortcut, as the page's key handling receives it. */
function toggleRulers(): void {
  for (const key of ['R', 'r']) {
    if (rulersShown()) return;
    window.dispatchEvent(new KeyboardEvent('keydown', { key, code: 'KeyR', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }));
  }
}

/** Loads a drawing of `count` objects, all in view, rulers on. */
export async function prepare(count: number): Promise<boolean> {
  const e = engine();
  await e.replaceDocument(JSON.parse(JSON.stringify(drawing(count))));
  e.fitContent(Math.min(205, 0.28 * Math.min(e.canvas.width, e.canvas.height)));
  e.settleView();
  e.canvas.renderAll();
  toggleRulers();
  await frame();
  return rulersShown();
}

/** Pans `frames` frames with the layers of `step` shown; returns the frame times. */
export async function step(name: Step, frames: number): Promise<number[]> {
  if (name === 'bare canvas') return floorFrames(frames);
  style ??= document.head.appendChild(document.createElement('style'));
  style.textContent = HIDDEN[name];
  const e = engine();
  await frame();
  const times = await timed(frames, (i) => {
    const v = e.view;
    const dx = i % 60 < 30 ? 6 : -6;
    e.setView({ zoom: v.zoom, x: v.x + dx, y: v.y + dx / 2 }, false);
  });
  e.settleView();
  return times;
}

export function restore(): void {
  style?.remove();
  style = null;
}
