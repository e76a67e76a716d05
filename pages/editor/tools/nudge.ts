import type { CanvasEngine } from '../engine/canvas-engine';
import { lockedMove } from './nudge-rules';
import { toolState } from './tool-state';

interface Burst {
  /** The scene revision after the burst's last step; any other edit changes it. */
  revision: number;
}

const bursts = new WeakMap<CanvasEngine, Burst>();
/** Set while a duplicate drag runs; nudging waits for it. */
export const dragBusy = new WeakSet<CanvasEngine>();

/**
 * Moves the selection by scene units. One undo snapshot per burst of
 * nudges; every step commits. Returns whether anything moved.
 */
export function nudge(engine: CanvasEngine, dx: number, dy: number): boolean {
  if (engine.restoring || engine.isEditingText() || dragBusy.has(engine)) return false;
  const canvas = engine.canvas as typeof engine.canvas & { _currentTransform: unknown };
  if (canvas._currentTransform) return false;
  const active = canvas.getActiveObject();
  if (!active) return false;
  const move = lockedMove(dx, dy, active.lockMovementX, active.lockMovementY);
  if (move.dx === 0 && move.dy === 0) return false;
  const burst = bursts.get(engine);
  if (!burst || burst.revision !== engine.sceneRevision) engine.snapshot();
  active.set({ left: active.left + move.dx, top: active.top + move.dy });
  active.setCoords();
  engine.commit();
  bursts.set(engine, { revision: engine.sceneRevision });
  return true;
}

export function endNudge(engine: CanvasEngine): void {
  bursts.delete(engine);
}

export function bindNudgeBursts(engine: CanvasEngine, signal: AbortSignal): void {
  const end = () => endNudge(engine);
  window.addEventListener('keyup', (e) => {
    if (e.key.startsWith('Arrow')) end();
  }, { signal });
  window.addEventListener('blur', end, { signal });
  toolState(engine).toolChangeSteps.add(end);
  signal.addEventListener('abort', () => toolState(engine).toolChangeSteps.delete(end));
}
