// The application's web view with the editor put aside: the bench's own
// engine (the pages' code as bundled with the bench, so that a run from an
// earlier checkout measures that checkout's history in the same web engine),
// with the editor's tools and diagrams, on a canvas of the window's size.
import { run as runUndo, type UndoFigures } from './page';

const round = (values: number[]) => values.map((v) => Math.round(v * 100) / 100);

export async function run(counts: number[], strokes: number, steps: number): Promise<UndoFigures[]> {
  const app = document.getElementById('app');
  const display = app?.style.display ?? '';
  if (app) app.style.display = 'none';
  try {
    const figures = await runUndo(counts, strokes, steps);
    // The driver stalls on large answers: two decimals are plenty.
    return figures.map((f) => ({
      ...f, appendMs: round(f.appendMs), strokeUndoMs: round(f.strokeUndoMs), idleGapMs: round(f.idleGapMs),
      snapshotMs: round(f.snapshotMs), commitMs: round(f.commitMs),
    }));
  } finally {
    if (app) app.style.display = display;
  }
}
