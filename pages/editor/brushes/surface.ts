// Off-screen 2D bitmaps for the raster brushes.

export type Surface = HTMLCanvasElement | OffscreenCanvas;
export type Surface2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export function createSurface(width: number, height: number): { canvas: Surface; ctx: Surface2D } {
  const canvas: Surface =
    typeof OffscreenCanvas !== 'undefined'
      ? new OffscreenCanvas(width, height)
      : Object.assign(document.createElement('canvas'), { width, height });
  const ctx = canvas.getContext('2d') as Surface2D | null;
  if (!ctx) throw new Error('2D canvas is not available.');
  return { canvas, ctx };
}
