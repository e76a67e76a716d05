import type { CanvasEngine } from '../engine/canvas-engine';
import { toolState } from './tool-state';

/** A paint value as the records store it: the empty string means none. */
export function paintOrNone(value: string | null | undefined): string {
  if (!value || value === 'transparent' || value === 'none') return '';
  return value;
}

/** The outline new shapes get: the current colour, or none while the outline is hidden. */
export function currentOutline(engine: CanvasEngine): string {
  return toolState(engine).outlineHidden ? '' : engine.style.color;
}

/** The token new shapes get; none while the outline is hidden. */
export function currentOutlineToken(engine: CanvasEngine): string | null {
  return toolState(engine).outlineHidden ? null : engine.style.colorToken;
}

export function currentFill(engine: CanvasEngine): string {
  return paintOrNone(engine.style.fill);
}
