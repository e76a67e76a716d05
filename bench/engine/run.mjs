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
import { withApplication } from '../lib/app-page.mjs';
import { cpuSince } from '../lib/cpu-time.mjs';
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

/** Frame times of `work` with the application's CPU time per frame beside them. */
async function timedWithCpu(cpu, frames, work) {
  const before = cpu();
  const times = await work();
  const spent = cpuSince(before, cpu());
  return { times, perFrame: Object.fromEntries(Object.entries(spent).map(([k, v]) => [k, v / frames])) };
}

const f = (v) => v.toFixed(2).padStart(9);
const cpuColumns = 'CPU ms per frame: page = web process main thread, web = all of it, ui = UI process and the rest, x = X server';
const cpuCells = (c) => `${f(c.page)}${f(c.web)}${f(c.ui)}${f(c.x)}`;

function printFigures(where, results) {
  console.log(`engine bench: ${frames} frames each (frame = one animation frame to the next), whole drawing in view; ${where}`);
  console.log('objects      load  pan p50  pan p95 zoom p50 zoom p95   settle  repaint p50/p95  (ms; targets: load < 1500, pan p95 < 16.7)');
  for (const r of results) {
    console.log(
      String(r.objects).padStart(7) + f(r.loadMs) + f(pct(r.panMs, 0.5)) + f(pct(r.panMs, 0.95)) +
        f(pct(r.zoomMs, 0.5)) + f(pct(r.zoomMs, 0.95)) + f(r.settleMs) + f(pct(r.repaintMs, 0.5)) + f(pct(r.repaintMs, 0.95)),
    );
  }
}

async function inApplication() {
  await withApplication(join(here, 'app-page.ts'), 'EngineBench', async ({ where, call, cpu }) => {
    // The floor first and last: the machine's load drifts during a run.
    const floorBefore = await timedWithCpu(cpu, frames, () => call('floor', frames));
    // One call per drawing size: the driver gives up on a call after five minutes.
    const results = [];
    for (const count of counts) {
      const answer = await call('run', [count], frames);
      if (!Array.isArray(answer)) throw new Error(`the page answered ${JSON.stringify(answer).slice(0, 500)}`);
      results.push(...answer);
    }
    const floorAfter = await timedWithCpu(cpu, frames, () => call('floor', frames));
    printFigures(where, results);
    console.log('');
    console.log(`bare floor page (the same web view with the editor taken off, a full-window canvas repainted every frame): ${cpuColumns}`);
    console.log('               p50      p95     page      web       ui        x');
    for (const [name, r] of [['before', floorBefore], ['after', floorAfter]]) {
      console.log(name.padEnd(7) + f(pct(r.times, 0.5)) + f(pct(r.times, 0.95)) + cpuCells(r.perFrame));
    }
    const floor = Math.min(pct(floorBefore.times, 0.5), pct(floorAfter.times, 0.5));
    const repaint = Math.min(...results.map((r) => pct(r.repaintMs, 0.5)));
    console.log(`editor repaint floor p50 / bare floor p50: ${(repaint / floor).toFixed(2)}x (target within 1.2x)`);
    console.log('');
    console.log(`panning with the editor's layers added one at a time over the bare canvas (${frames} frames each): ${cpuColumns}`);
    for (const count of counts) {
      const rulers = await call('prepare', count);
      console.log(`${count} objects${rulers ? '' : ' (rulers could not be shown)'}`);
      console.log('step                            p50      p95     page      web       ui        x');
      for (const step of ['bare canvas', 'engine canvases', '+ paper', '+ rulers', '+ floating chrome', 'chrome, no backdrop blur', 'chrome, no blur or shadow']) {
        const r = await timedWithCpu(cpu, frames, () => call('step', step, frames));
        console.log(step.padEnd(26) + f(pct(r.times, 0.5)) + f(pct(r.times, 0.95)) + cpuCells(r.perFrame));
      }
      await call('restore');
    }
  });
}

if (process.argv.includes('--chromium')) {
  const { where, results } = await inChromium();
  printFigures(where, results);
} else {
  await inApplication();
}
