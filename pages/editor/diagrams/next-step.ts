/**
 * Where "Add next step" puts the new node: beyond the source on the
 * anchor's side, centred on the anchor, pushed past whatever stands in its
 * band.
 */
import type { Anchor, Box, Point } from './routing';

export const STEP_GAP = 64;
export const BAND_MARGIN = 20;

export const OPPOSITE: Record<Anchor, Anchor> = { 0: 2, 1: 3, 2: 0, 3: 1 };

/** Top-left corner of a `width` × `height` node stepped from `source` through `anchor`. */
export function nextStepPlacement(source: Box, anchorAt: Point, anchor: Anchor, width: number, height: number,
  obstacles: readonly Box[]): { left: number; top: number } {
  const horizontal = anchor === 1 || anchor === 3;
  const forward = anchor === 1 || anchor === 2;
  const size = horizontal ? width : height;
  const cross = horizontal ? height : width;
  const crossStart = (horizontal ? anchorAt.y : anchorAt.x) - cross / 2;
  // Positions along the axis measured in the step's direction, so one walk serves both ways.
  const along = (b: Box) => (horizontal
    ? (forward ? [b.left, b.right] : [-b.right, -b.left])
    : (forward ? [b.top, b.bottom] : [-b.bottom, -b.top]));
  const [, sourceFar] = along(source);
  let near = sourceFar + STEP_GAP;
  const band = [crossStart - BAND_MARGIN, crossStart + cross + BAND_MARGIN];
  const inBand = (b: Box) => {
    const [lo, hi] = horizontal ? [b.top, b.bottom] : [b.left, b.right];
    return hi > band[0] && lo < band[1];
  };
  const ahead = obstacles.filter(inBand).map(along).filter(([, far]) => far > sourceFar).sort((p, q) => p[0] - q[0]);
  for (const [obstacleNear, obstacleFar] of ahead) {
    if (obstacleNear >= near + size + BAND_MARGIN) break;
    near = Math.max(near, obstacleFar + STEP_GAP);
  }
  const start = forward ? near : -(near + size);
  return horizontal ? { left: start, top: crossStart } : { left: crossStart, top: start };
}
