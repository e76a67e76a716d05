// Engine benchmark: time to read and show a drawing of 1,000 and 10,000
// objects, then frame times (p50/p95) while panning and while zooming it with
// the whole drawing in view. By default in the running application (its own
// web engine, the editor page as the user has it; needs a display:
// xvfb-run -a dbus-run-session node bench/engine/run.mjs); with --chromium on a
// bare 1280x720 canvas in Debian's Chromium (--profile prints where time goes).
// "repaint" is the floor under every figure: frame times while only the paper's
// colour changes, so nothing of the drawing is redrawn.
// Usage: node bench/engine/run.mjs [--chromium [--profile]] [--frames N] [--counts 1000,10000]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runInApplication } from '../lib/app-page.mjs';
import { arg, openBenchPage, percentile as pct, printProfile } from '../lib/chromium-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const frames = Number(arg('--frames', '120'));
const counts = arg('--counts', '1000,10000').split(',').map(Number);

async function inChromium() {
  const { page, close } = await openBenchPage(join(here, 'page.ts'), 'EngineBench');
  try {
    const profiling = process.argv.includes('--profile');
    const cdp = profiling ? await page.context().newCDPSession(page) : null;
    if (cdp) { await cdp.send('Profiler.enable'); await cdp.send('Profiler.start'); }
    const results = await page.evaluate(([c, f]) => globalThis.EngineBench.run(c, f), [counts, frames]);
    if (cdp) printProfile((await cdp.send('Profiler.stop')).profile);
    return { where: 'Chromium, bare 1280x720 canvas, dpr 1', results };
  } finally {
    await close();
  }
}

async function inApplication() {
  const { where, result } = await runInApplication(join(here, 'app-page.ts'), 'EngineBench', [counts, frames]);
  if (!Array.isArray(result)) throw new Error(`the page answered ${JSON.stringify(result).slice(0, 500)}`);
  return { where, results: result };
}

const { where, results } = process.argv.includes('--chromium') ? await inChromium() : await inApplication();
const f = (v) => v.toFixed(2).padStart(9);
console.log(`engine bench: ${frames} frames each (frame = one animation frame to the next), whole drawing in view; ${where}`);
console.log('objects      load  pan p50  pan p95 zoom p50 zoom p95   settle  repaint p50/p95  (ms; targets: load < 1500, pan p95 < 16.7)');
for (const r of results) {
  console.log(
    String(r.objects).padStart(7) + f(r.loadMs) + f(pct(r.panMs, 0.5)) + f(pct(r.panMs, 0.95)) +
      f(pct(r.zoomMs, 0.5)) + f(pct(r.zoomMs, 0.95)) + f(r.settleMs) + f(pct(r.repaintMs, 0.5)) + f(pct(r.repaintMs, 0.95)),
  );
}
