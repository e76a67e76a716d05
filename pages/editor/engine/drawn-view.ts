import type { StaticCanvas } from 'fabric';

/** The view and surface a picture of the scene was drawn for: a kept picture is only right while they hold. */
export interface DrawnView {
  transform: number[];
  width: number;
  height: number;
  retina: number;
}

export function drawnView(canvas: StaticCanvas): DrawnView {
  return { transform: canvas.viewportTransform.slice(), width: canvas.width, height: canvas.height, retina: canvas.getRetinaScaling() };
}

export function sameDrawnView(canvas: StaticCanvas, view: DrawnView): boolean {
  if (canvas.width !== view.width || canvas.height !== view.height || canvas.getRetinaScaling() !== view.retina) return false;
  const transform = canvas.viewportTransform;
  for (let i = 0; i < 6; i++) if (transform[i] !== view.transform[i]) return false;
  return true;
}
