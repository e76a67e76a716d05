/** Start, centre and end of a box along one axis. */
export type Span = readonly [number, number, number];

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface AxisSnap {
  /** Index of the candidate in the drag's candidate list. */
  candidate: number;
  /** Which part of the moved box (0 start, 1 centre, 2 end) meets which part of the candidate. */
  movedPart: number;
  candidatePart: number;
  /** How far to move so the parts meet. */
  delta: number;
}

export const SNAP_DISTANCE = 6;
export const SNAP_KEEP_DISTANCE = 10;
export const GUIDE_OVERHANG = 12;

export function spanX(box: Box): Span {
  return [box.left, box.left + box.width / 2, box.left + box.width];
}

export function spanY(box: Box): Span {
  return [box.top, box.top + box.height / 2, box.top + box.height];
}

/**
 * The snap along one axis: the previous snap is kept while it stays within
 * 10 / zoom, otherwise the closest pair within 6 / zoom wins.
 */
export function snapAxis(moved: Span, candidates: readonly Span[], previous: AxisSnap | null, zoom: number): AxisSnap | null {
  if (previous && previous.candidate < candidates.length) {
    const delta = candidates[previous.candidate][previous.candidatePart] - moved[previous.movedPart];
    if (Math.abs(delta) <= SNAP_KEEP_DISTANCE / zoom) return { ...previous, delta };
  }
  let best: AxisSnap | null = null;
  const limit = SNAP_DISTANCE / zoom;
  candidates.forEach((span, candidate) => {
    for (let movedPart = 0; movedPart < 3; movedPart++) {
      for (let candidatePart = 0; candidatePart < 3; candidatePart++) {
        const delta = span[candidatePart] - moved[movedPart];
        if (Math.abs(delta) <= limit && (!best || Math.abs(delta) < Math.abs(best.delta))) {
          best = { candidate, movedPart, candidatePart, delta };
        }
      }
    }
  });
  return best;
}

export interface Guide {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

/**
 * The guide of a snap, in scene units, from the snapped position: along the
 * met line, spanning both boxes plus 12 / zoom at each end.
 */
export function guideFor(axis: 'x' | 'y', moved: Box, candidate: Box, snap: AxisSnap, zoom: number): Guide {
  const overhang = GUIDE_OVERHANG / zoom;
  if (axis === 'x') {
    const x = spanX(candidate)[snap.candidatePart];
    const y1 = Math.min(moved.top, candidate.top) - overhang;
    const y2 = Math.max(moved.top + moved.height, candidate.top + candidate.height) + overhang;
    return { x1: x, y1, x2: x, y2 };
  }
  const y = spanY(candidate)[snap.candidatePart];
  const x1 = Math.min(moved.left, candidate.left) - overhang;
  const x2 = Math.max(moved.left + moved.width, candidate.left + candidate.width) + overhang;
  return { x1, y1: y, x2, y2: y };
}

/** Shift-dragging keeps the axis along which the object moved farther (horizontal wins ties). */
export function shiftLockedAxis(dx: number, dy: number): 'x' | 'y' {
  return Math.abs(dx) >= Math.abs(dy) ? 'x' : 'y';
}
