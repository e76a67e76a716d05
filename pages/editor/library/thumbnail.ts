import type { CanvasEngine } from '../engine/canvas-engine';

export const THUMB_WIDTH = 320;
export const THUMB_HEIGHT = 200;

/**
 * The visible canvas scaled to fit 320 × 200, centred, as WebP (PNG where the
 * engine cannot encode WebP); none for an empty drawing. The paper is not in
 * it: the lists draw the thumbnail over the drawing's paper.
 */
export function drawingThumbnail(engine: CanvasEngine): string | undefined {
  if (engine.canvas.getObjects().length === 0) return undefined;
  const source = engine.canvas.lowerCanvasEl;
  if (!source.width || !source.height) return undefined;
  const target = document.createElement('canvas');
  target.width = THUMB_WIDTH;
  target.height = THUMB_HEIGHT;
  const scale = Math.min(THUMB_WIDTH / source.width, THUMB_HEIGHT / source.height);
  const width = source.width * scale;
  const height = source.height * scale;
  const context = target.getContext('2d');
  if (!context) return undefined;
  context.imageSmoothingQuality = 'high';
  context.drawImage(source, (THUMB_WIDTH - width) / 2, (THUMB_HEIGHT - height) / 2, width, height);
  return target.toDataURL('image/webp', 0.65);
}
