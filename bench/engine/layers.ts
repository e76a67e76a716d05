// Runs in the application's editor page: the frame time of panning with the
// editor's layers added one at a time on top of a bare canvas, so each
// layer's share of a frame shows. The driver reads the application's CPU time
// around each step.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { drawing, frame, timed } from './figures';

const engine = (): CanvasEngine => {
  const found = (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine;
  if (!found) throw new Error('the editor engine is not on the page');
  return found;
};

/** Each step shows what the step before showed and one layer more. */
export const STEPS = ['bare canvas', 'engine canvases', '+ paper', '+ rulers', '+ floating chrome'] as const;
type Step = typeof STEPS[number];

const HIDDEN: Record<Exclude<Step, 'bare canvas'>, string> = {
  'engine canvases': '.editor > :not(.paper), .ruler, .ruler-origin { display: none !important } .paper { background-image: none !important }',
  '+ paper': '.editor > :not(.paper), .ruler, .ruler-origin { display: none !important }',
  '+ rulers': '.editor > :not(.paper) { display: none !important }',
  '+ floating chrome': '',
};

let style: HTMLStyleElement | null = null;
let bare: HTMLCanvasElement | null = null;

function rulersShown(): boolean {
  const ruler = document.querySelector<HTMLElement>('.ruler');
  return !!ruler && ruler.offsetParent !== null && !ruler.hidden;
}

function toggleRulers(): void {
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'R', code: 'KeyR', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }));
}

/** Loads a drawing of `count` objects, all in view, rulers on. */
export async function prepare(count: number): Promise<boolean> {
  const e = engine();
  await e.replaceDocument(JSON.parse(JSON.stringify(drawing(count))));
  e.fitContent(Math.min(205, 0.28 * Math.min(e.canvas.width, e.canvas.height)));
  e.settleView();
  e.canvas.renderAll();
  if (!rulersShown()) toggleRulers();
  await frame();
  return rulersShown();
}

/** A full-window canvas over everything, painted every frame with a tile pattern moved by the frame: the web view's own floor. */
async function bareFrames(frames: number): Promise<number[]> {
  bare = document.createElement('canvas');
  bare.width = window.innerWidth;
  bare.height = window.innerHeight;
  bare.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
  document.body.append(bare);
  const tile = document.createElement('canvas');
  tile.width = tile.height = 24;
  const t = tile.getContext('2d')!;
  t.fillStyle = '#fbfbfc';
  t.fillRect(0, 0, 24, 24);
  t.fillStyle = '#c9cdd2';
  t.fillRect(11, 11, 2, 2);
  const ctx = bare.getContext('2d')!;
  const pattern = ctx.createPattern(tile, 'repeat')!;
  return timed(frames, (i) => {
    const d = i % 60 < 30 ? i % 60 : 60 - (i % 60);
    pattern.setTransform(new DOMMatrix([1, 0, 0, 1, d * 6, d * 3]));
    ctx.fillStyle = pattern;
    ctx.fillRect(0, 0, bare!.width, bare!.height);
  });
}

/** Pans `frames` frames with the layers of `step` shown; returns the frame times. */
export async function run(step: Step, frames: number): Promise<number[]> {
  if (step === 'bare canvas') return bareFrames(frames);
  bare?.remove();
  bare = null;
  style ??= document.head.appendChild(document.createElement('style'));
  style.textContent = HIDDEN[step];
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
  bare?.remove();
  bare = null;
}
