// Ink benchmark: with 5,000 objects on the canvas, per-move processing time,
// frame times (p50/p95) and the time to finish a 500-point stroke into its
// object, for each brush, through the editor's own engine and tools in
// Debian's Chromium.
// Usage: node bench/ink/run.mjs [--points N] [--brushes a,b] [--profile]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { arg, openBenchPage, percentile as pct } from '../lib/chromium-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const points = Number(arg('--points', '500'));
const kinds = arg('--brushes', 'normal,fountain,marker,pencil,watercolor,eraser').split(',');
const objects = 5000;

const { page, close } = await openBenchPage(join(here, 'page.ts'), 'InkBench');
try {
  const cdp = process.argv.includes('--profile') ? await page.context().newCDPSession(page) : null;
  if (cdp) { await cdp.send('Profiler.enable'); await cdp.send('Profiler.start'); }
  const { sceneRenderMs, snapshotMs, brushes: results } = await page.evaluate(
    ([k, p, o]) => globalThis.InkBench.run(k, p, o),
    [kinds, points, objects],
  );
  if (cdp) {
    // Self time per function, to see where a slow figure comes from.
    const { profile } = await cdp.send('Profiler.stop');
    const self = new Map();
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    profile.samples.forEach((id, i) => {
      const { functionName, url, lineNumber } = byId.get(id).callFrame;
      const key = `${functionName || '(anon)'} ${url.split('/').pop()}:${lineNumber}`;
      self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
    });
    for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 30)) console.log(ms.toFixed(0).padStart(7), key);
  }
  const f = (v) => v.toFixed(2).padStart(9);
  console.log(`ink bench: ${points}-point pen stroke per brush, one move per frame, ${objects} objects, 1280x720, dpr 1`);
  console.log(`one full render of the scene: ${sceneRenderMs.toFixed(1)} ms; one undo snapshot: ${snapshotMs.toFixed(1)} ms`);
  console.log('frame = display frame to display frame; work = main-thread time in the frame up to after the preview');
  console.log('brush         down move p50 move p95 frame p50 frame p95 work p50 work p95    finish  +render  (ms; target frame p95 < 16.7)');
  for (const r of results) {
    console.log(
      r.kind.padEnd(10) + f(r.downMs) + f(pct(r.moveMs, 0.5)) + f(pct(r.moveMs, 0.95)) + ' ' +
        f(pct(r.frameMs, 0.5)) + f(pct(r.frameMs, 0.95)) + f(pct(r.workMs, 0.5)) + f(pct(r.workMs, 0.95)) +
        '  ' + f(r.finishMs) + f(r.finishRenderMs),
    );
  }
} finally {
  await close();
}
