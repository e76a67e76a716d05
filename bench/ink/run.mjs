// Ink benchmark: with 5,000 objects on the canvas, per-move processing time,
// frame times (p50/p95) and the time to finish a 500-point stroke into its
// object, for each brush, through the editor's own engine and tools: in
// Debian's Chromium on a bare canvas, and with --app also in the running
// application's editor page (its own web engine; needs a display:
// xvfb-run -a dbus-run-session node bench/ink/run.mjs --app).
// Usage: node bench/ink/run.mjs [--app] [--points N] [--brushes a,b] [--profile]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { withApplication } from '../lib/app-page.mjs';
import { arg, openBenchPage, percentile as pct, printProfile } from '../lib/chromium-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const points = Number(arg('--points', '500'));
const kinds = arg('--brushes', 'normal,fountain,marker,pencil,watercolor,eraser').split(',');
const objects = 5000;

async function inChromium() {
  const { page, close } = await openBenchPage(join(here, 'page.ts'), 'InkBench');
  try {
    const cdp = process.argv.includes('--profile') ? await page.context().newCDPSession(page) : null;
    if (cdp) { await cdp.send('Profiler.enable'); await cdp.send('Profiler.start'); }
    const figures = await page.evaluate(([k, p, o]) => globalThis.InkBench.run(k, p, o), [kinds, points, objects]);
    if (cdp) printProfile((await cdp.send('Profiler.stop')).profile);
    return { where: 'Chromium, bare 1280x720 canvas, dpr 1', ...figures };
  } finally {
    await close();
  }
}

async function inApplication() {
  const { appdataWith, blankStartSettings } = await import('../../tests/e2e/lib/app.mjs');
  // In a drawing tab with autosave on, as users draw: the recovery draft's writing is part of the figures.
  const appdata = appdataWith(blankStartSettings({ autoSave: true }));
  return withApplication(join(here, 'app-page.ts'), 'InkBench', async ({ where, call }) => {
    const floor = await call('floor', 120);
    const result = await call('run', kinds, points, objects);
    if (!result?.brushes) throw new Error(`the page answered ${JSON.stringify(result).slice(0, 500)}`);
    return { where, floor, ...result };
  }, { appdata });
}

function print({ where, sceneRenderMs, snapshotMs, textMs, brushes }) {
  const f = (v) => v.toFixed(2).padStart(9);
  console.log(`ink bench: ${points}-point pen stroke per brush, one move per frame, ${objects} objects; ${where}`);
  console.log(`one full render of the scene: ${sceneRenderMs.toFixed(1)} ms; one undo snapshot: ${snapshotMs.toFixed(1)} ms`);
  console.log(`the drawing's text for a save right after: written out ${textMs.written.toFixed(1)} ms, joined from the undo records ${textMs.joined.toFixed(1)} ms`);
  console.log('frame = display frame to display frame; work = main-thread time in the frame up to after the preview');
  console.log('finish = pen up to the object added; +render = pen up to the object drawn (targets: frame p95 < 16.7, +render < 50)');
  console.log('brush         down move p50 move p95 frame p50 frame p95 frame max work p50 work p95    finish  +render');
  for (const r of brushes) {
    console.log(
      r.kind.padEnd(10) + f(r.downMs) + f(pct(r.moveMs, 0.5)) + f(pct(r.moveMs, 0.95)) + ' ' +
        f(pct(r.frameMs, 0.5)) + f(pct(r.frameMs, 0.95)) + f(Math.max(...r.frameMs)) + f(pct(r.workMs, 0.5)) + f(pct(r.workMs, 0.95)) +
        '  ' + f(r.finishMs) + f(r.finishRenderMs),
    );
  }
  console.log('pen up to on screen, main-thread time per step; then the 1.5 s after (no input): longest frame and the steps that ran');
  const steps = (s) => Object.entries(s).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ') || 'nothing wrapped';
  for (const r of brushes) {
    console.log(`  ${r.kind.padEnd(10)} up to shown: ${steps(r.finishSteps)}`);
    console.log(`  ${''.padEnd(10)} after: longest frame ${Math.max(...r.afterFrameMs).toFixed(1)} ms, frame p95 ` +
      `${pct(r.afterFrameMs, 0.95).toFixed(1)}; ${steps(r.afterSteps)}`);
    const sets = Object.entries(r.setsOnCanvas ?? {}).map(([k, n]) => `${k}×${n}`).join(', ');
    console.log(`  ${''.padEnd(10)} properties set on canvas objects after pen up: ${sets || 'none'}`);
  }
}

// --app also runs Chromium first, so the two engines' figures come from one sitting.
const chromium = await inChromium();
print(chromium);
if (process.argv.includes('--app')) {
  const app = await inApplication();
  console.log('');
  print(app);
  console.log(`bare floor page in the same web view (editor off, a full-window canvas repainted every frame): ` +
    `frame p50 ${pct(app.floor, 0.5).toFixed(2)}, p95 ${pct(app.floor, 0.95).toFixed(2)} ms`);
  console.log(`\nfull render of the scene: application ${app.sceneRenderMs.toFixed(1)} ms, Chromium ${chromium.sceneRenderMs.toFixed(1)} ms ` +
    `(${(app.sceneRenderMs / chromium.sceneRenderMs).toFixed(2)}x; target within 3x)`);
}
