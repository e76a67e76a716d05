// Engine benchmark: time to read and show a drawing of 1,000 and 10,000
// objects, then frame times (p50/p95) while panning and while zooming it
// (fitted to a 1280x720 window, dpr 1), in Debian's Chromium.
// Usage: node bench/engine/run.mjs [--frames N] [--counts 1000,10000]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { arg, openBenchPage, percentile as pct } from '../lib/chromium-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const frames = Number(arg('--frames', '120'));
const counts = arg('--counts', '1000,10000').split(',').map(Number);

const { page, close } = await openBenchPage(join(here, 'page.ts'), 'EngineBench');
try {
  const profiling = process.argv.includes('--profile');
  const cdp = profiling ? await page.context().newCDPSession(page) : null;
  if (cdp) { await cdp.send('Profiler.enable'); await cdp.send('Profiler.start'); }
  const results = await page.evaluate(([c, f]) => globalThis.EngineBench.run(c, f), [counts, frames]);
  if (cdp) {
    // Self time per function, to see where a slow figure comes from.
    const { profile } = await cdp.send('Profiler.stop');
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
  const f = (v) => v.toFixed(2).padStart(9);
  console.log(`engine bench: ${frames} frames each (frame = one animation frame to the next), whole drawing fitted in 1280x720, dpr 1, Chromium`);
  console.log('objects      load  pan p50  pan p95 zoom p50 zoom p95   settle  (ms; targets: load < 1500, pan p95 < 16.7)');
  for (const r of results) {
    console.log(
      String(r.objects).padStart(7) + f(r.loadMs) + f(pct(r.panMs, 0.5)) + f(pct(r.panMs, 0.95)) +
        f(pct(r.zoomMs, 0.5)) + f(pct(r.zoomMs, 0.95)) + f(r.settleMs),
    );
  }
} finally {
  await close();
}
