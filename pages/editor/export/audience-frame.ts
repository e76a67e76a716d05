import type { CanvasEngine } from '../engine/canvas-engine';
import { newBitmap } from './renderers';

export const FRAME_MAX_WIDTH = 1280;
export const FRAME_MAX_HEIGHT = 720;
export const FRAME_QUALITY = 0.78;

/**
 * What the canvas shows now, as base64 JPEG without the data-URL prefix: the
 * paper, the objects at the current view (no handles, guides or connection
 * targets), the pen's stroke in progress and the presenter's overlay, at most
 * 1280 × 720.
 */
export function audienceFrame(engine: CanvasEngine): string {
  const canvas = engine.canvas;
  const s = Math.min(1, FRAME_MAX_WIDTH / canvas.width, FRAME_MAX_HEIGHT / canvas.height);
  const previous = engine.audienceRendering;
  engine.audienceRendering = true;
  let scene: HTMLCanvasElement;
  try {
    scene = canvas.toCanvasElement(s);
  } finally {
    engine.audienceRendering = previous;
  }
  const width = scene.width;
  const height = scene.height;
  const frame = newBitmap(width, height);
  const ctx = frame.getContext('2d')!;
  const { zoom, x, y } = engine.view;
  engine.paintBackground(ctx, width, height, -x / zoom, -y / zoom, zoom * s);
  ctx.drawImage(scene, 0, 0);
  // The pen previews its stroke on the top layer until the stroke is finished.
  if (engine.tool === 'pen') ctx.drawImage(canvas.upperCanvasEl, 0, 0, width, height);
  const overlay = engine.presenterOverlay;
  if (overlay && overlay.width > 0 && overlay.height > 0) ctx.drawImage(overlay, 0, 0, width, height);
  const url = frame.toDataURL('image/jpeg', FRAME_QUALITY);
  return url.slice(url.indexOf(',') + 1);
}
