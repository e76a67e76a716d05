// Engine benchmark: time to read and show a drawing of 1,000 and 10,000
// objects, then frame times (p50/p95) while panning and while zooming it with
// the whole drawing in view. By default in the running application (its own
// web engine, the editor page as the user has it; needs a display:
// xvfb-run -a dbus-run-session node bench/engine/run.mjs); with --chromium on a
// bare 1280x720 canvas in Debian's Chromium (--profile prints where time goes).
// "repaint" is the floor under every figure: frame times while only the paper's
// colour changes, so nothing of the drawing is redrawn.
// Usage: node bench/engine/run.mjs [--chromium [--profile]] [--frames N] [--counts 1000,10000]
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { arg, bundleBenchModule, openBenchPage, percentile as pct } from '../lib/chromium-page.mjs';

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

// Self time per function, to see where a slow figure comes from.
function printProfile(profile) {
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const dt = profile.timeDeltas;
  profile.samples.forEach((id, i) => {
    const { functionName, url, lineNumber } = byId.get(id).callFrame;
    const key = `${functionName || '(anon)'} ${url.split('/').pop()}:${lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
  });
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(ms.toFixed(0).padStart(7), key);
}

// What the application picks outside automation: the GPU where the machine has a render node.
const rendering = process.env.QUILLMARK_RENDERING
  ?? (existsSync('/dev/dri') && readdirSync('/dev/dri').some((name) => name.startsWith('renderD')) ? 'gpu' : 'cpu');

async function inApplication() {
  const { App } = await import('../../tests/e2e/lib/app.mjs');
  const bundle = await bundleBenchModule(join(here, 'app-page.ts'), 'EngineBench');
  const app = await App.start({ env: { QUILLMARK_RENDERING: rendering } });
  try {
    const source = readFileSync(bundle.file, 'utf8');
    await app.setScriptTimeout(15 * 60_000);
    const size = await app.execute('return [innerWidth, innerHeight, devicePixelRatio]');
    const results = await app.execute(`${source}\nreturn EngineBench.run(arguments[0], arguments[1]);`, [counts, frames]);
    if (!Array.isArray(results)) throw new Error(`the page answered ${JSON.stringify(results).slice(0, 500)}`);
    return { where: `the application's editor page (WebKitGTK, painted on the ${rendering.toUpperCase()}), window ${size[0]}x${size[1]}, dpr ${size[2]}`, results };
  } finally {
    await app.stop();
    bundle.cleanup();
  }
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
