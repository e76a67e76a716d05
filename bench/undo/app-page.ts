// The running editor: its own engine, tools, diagrams and change listeners, as the user has them.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { run as runUndo, type UndoFigures } from './page';

const round = (values: number[]) => values.map((v) => Math.round(v * 100) / 100);

export async function run(counts: number[], strokes: number, steps: number): Promise<UndoFigures[]> {
  const engine = (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine;
  if (!engine) throw new Error('the editor engine is not on the page');
  const figures = await runUndo(counts, strokes, steps, engine);
  // The driver stalls on large answers: two decimals are plenty.
  return figures.map((f) => ({
    ...f, appendMs: round(f.appendMs), strokeUndoMs: round(f.strokeUndoMs), idleGapMs: round(f.idleGapMs),
    snapshotMs: round(f.snapshotMs), commitMs: round(f.commitMs),
  }));
}
