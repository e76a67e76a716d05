// Undo benchmark: on drawings of 2,000 and 5,000 mixed objects, the cost of
// the undo state after a pen stroke (append, then the state written once the
// stroke is on screen), of a move's snapshot and commit, of undo and redo (the
// call, and to the end of the next render), and the script heap that 100 undo
// steps keep; beside them the floor: one JSON.stringify of the same drawing's
// records, made beforehand, and the event loop's own gap after a frame.
// In Debian's Chromium on a bare 1280x720 canvas; with --app also in the
// running application's web view, the editor put aside and the bench's own
// engine on its own canvas, so that the same script from an earlier checkout
// (QUILLMARK_BINARY naming a built application) measures that checkout's
// history in the same web engine (needs a display:
// xvfb-run -a dbus-run-session node bench/undo/run.mjs --app).
// Usage: node bench/undo/run.mjs [--app [--only-app]] [--counts 2000,5000] [--strokes N] [--steps N] [--profile]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { withApplication } from '../lib/app-page.mjs';
import { arg, openBenchPage, percentile as pct, printProfile } from '../lib/chromium-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const counts = arg('--counts', '2000,5000').split(',').map(Number);
const strokes = Number(arg('--strokes', '10'));
const steps = Number(arg('--steps', '100'));

async function inChromium() {
  const { page, close } = await openBenchPage(join(here, 'page.ts'), 'UndoBench',
    ['--js-flags=--expose-gc', '--enable-precise-memory-info']);
  try {
    const cdp = process.argv.includes('--profile') ? await page.context().newCDPSession(page) : null;
    if (cdp) { await cdp.send('Profiler.enable'); await cdp.send('Profiler.start'); }
    const results = await page.evaluate(([c, s, n]) => globalThis.UndoBench.run(c, s, n), [counts, strokes, steps]);
    if (cdp) printProfile((await cdp.send('Profiler.stop')).profile);
    return { where: 'Chromium, bare 1280x720 canvas, dpr 1', results };
  } finally {
    await close();
  }
}

async function inApplication() {
  return withApplication(join(here, 'app-page.ts'), 'UndoBench', async ({ where, call }) => {
    const results = await call('run', counts, strokes, steps);
    if (!Array.isArray(results)) throw new Error(`the page answered ${JSON.stringify(results).slice(0, 500)}`);
    return { where: `${where}; the bench's own engine, the editor put aside`, results };
  });
}

const f = (v) => (v === null || v === undefined ? '      n/a' : v.toFixed(2).padStart(9));
const p50 = (values) => pct(values, 0.5);
const p95 = (values) => pct(values, 0.95);

function print({ where, results }) {
  console.log(`undo bench: ${strokes} strokes of 300 points, ${steps} one-object moves, 10 undos then 10 redos; ${where}`);
  console.log('ms, p50/p95. floor = JSON.stringify of the drawing\'s records; gap = the event loop after a frame with nothing to do');
  console.log('objects    floor 1st snap   append stroke-undo p50/p95   gap p95  snapshot p50/p95   commit p50/p95');
  for (const r of results) {
    console.log(String(r.objects).padStart(7) + f(r.floorMs) + f(r.firstSnapshotMs) + f(p50(r.appendMs)) +
      '   ' + f(p50(r.strokeUndoMs)) + f(p95(r.strokeUndoMs)) + ' ' + f(p95(r.idleGapMs)) +
      '  ' + f(p50(r.snapshotMs)) + f(p95(r.snapshotMs)) + f(p50(r.commitMs)) + f(p95(r.commitMs)));
  }
  console.log('+frame = to the end of the next render; render = one full render of the drawing');
  console.log('objects  undo p50/p95   +frame p50/p95   redo p50/p95   +frame p50/p95   render   heap for the steps  100 x drawing JSON (MiB)');
  for (const r of results) {
    console.log(String(r.objects).padStart(7) + f(p50(r.undoMs)) + f(p95(r.undoMs)) + f(p50(r.undoFrameMs)) + f(p95(r.undoFrameMs)) +
      f(p50(r.redoMs)) + f(p95(r.redoMs)) + f(p50(r.redoFrameMs)) + f(p95(r.redoFrameMs)) + f(r.renderMs) +
      '   ' + f(r.historyHeapMiB) + '          ' + f(r.drawingJsonMiB));
  }
}

if (!process.argv.includes('--only-app')) print(await inChromium());
if (process.argv.includes('--app')) {
  console.log('');
  print(await inApplication());
}
