// Routing benchmark: 200 flowchart nodes and 300 bound connectors; the time
// of each pointer move while dragging a node with 20 connectors (p50/p95),
// beside the same drag without connectors (the floor), and a full re-anchor
// after loading. Runs the editor's own engine in Debian's Chromium and, with
// --app, in the running application's editor page (needs a display:
// xvfb-run -a dbus-run-session node bench/routing/run.mjs --app).
// Usage: node bench/routing/run.mjs [--app] [--profile]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runInApplication } from '../lib/app-page.mjs';
import { openBenchPage, percentile as pct, printProfile } from '../lib/chromium-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));

async function inChromium() {
  const { page, close } = await openBenchPage(join(here, 'page.ts'), 'RoutingBench');
  try {
    const cdp = process.argv.includes('--profile') ? await page.context().newCDPSession(page) : null;
    if (cdp) { await cdp.send('Profiler.enable'); await cdp.send('Profiler.start'); }
    const figures = await page.evaluate(() => globalThis.RoutingBench.run());
    if (cdp) printProfile((await cdp.send('Profiler.stop')).profile);
    return { where: 'Chromium, bare 1280x720 canvas, dpr 1', ...figures };
  } finally {
    await close();
  }
}

async function inApplication() {
  const { where, result } = await runInApplication(join(here, 'app-page.ts'), 'RoutingBench', []);
  if (!result?.moveMs) throw new Error(`the page answered ${JSON.stringify(result).slice(0, 500)}`);
  return { where, ...result };
}

const f = (v) => v.toFixed(2).padStart(8);
const print = (r) => {
  console.log(`routing bench: ${r.nodes} nodes, ${r.connectors} bound connectors, ${r.attached} on the dragged node; ${r.where}`);
  console.log(`pointer move while dragging   p50 ${f(pct(r.moveMs, 0.5))}  p95 ${f(pct(r.moveMs, 0.95))} ms  (target p95 < 8)`);
  console.log(`  of which re-anchoring       p50 ${f(pct(r.reanchorShareMs, 0.5))}  p95 ${f(pct(r.reanchorShareMs, 0.95))} ms`);
  console.log(`  replayed, best of 5 per move p50 ${f(pct(r.replayBestMs, 0.5))}  p95 ${f(pct(r.replayBestMs, 0.95))} ms  (the work, less the machine's load)`);
  console.log(`floor: same drag, no connectors p50 ${f(pct(r.floorMs, 0.5))}  p95 ${f(pct(r.floorMs, 0.95))} ms`);
  console.log(`full re-anchor after load ${f(r.reanchorMs)} ms; load with re-anchor and labels ${f(r.loadMs)} ms`);
  console.log(`a re-anchoring pass where nothing moved ${f(r.idlePassMs)} ms`);
};
print(await inChromium());
if (process.argv.includes('--app')) print(await inApplication());
