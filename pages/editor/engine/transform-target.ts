import type { Canvas, FabricObject } from 'fabric';

/** The library's canvas internals this module reads (not in its public typings). */
interface CanvasInternals {
  _currentTransform: { target: FabricObject } | null;
  _targetInfo?: unknown;
}

/**
 * While a transform runs, its target is the target of every pointer event:
 * the library still hit-tests every object on each move of a drag and then
 * throws the answer away (tens of milliseconds a move over a few thousand
 * objects). During a transform the search is skipped; nothing under the
 * pointer is reported as a sub-target then, which no handler here reads.
 */
export function skipTargetSearchWhileTransforming(canvas: Canvas): void {
  const internals = canvas as unknown as CanvasInternals;
  const findTarget = canvas.findTarget.bind(canvas);
  canvas.findTarget = (e) => {
    const transform = internals._currentTransform;
    if (!transform || internals._targetInfo) return findTarget(e);
    return { target: transform.target, currentTarget: transform.target, subTargets: [], currentSubTargets: [] };
  };
}
