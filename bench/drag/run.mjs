// Drag benchmark: a group of 50 dragged over a 2,000-object drawing, one pointer
// move per frame. Prints frame to frame (p50/p95), the pointer move's handling
// and the render of each frame, beside one full render of the same scene and the
// bare floor page (a full-window canvas repainted every frame) measured in the
// same run. In Debian's Chromium on a bare canvas, and with --app also in the
// running application's editor page with its CPU time per frame (needs a display:
// xvfb-run -a dbus-run-session node bench/drag/run.mjs --app).
// Usage: node bench/drag/run.mjs [--app] [--profile] [--steps N]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readFileSync } from 'node:fs';
import { withApplication } from '../lib/app-page.mjs';
import { cpuSince } from '../lib/cpu-time.mjs';
import { arg, openBenchPage, percentile as pct, printProfile } from '../lib/chromium-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const steps = Number(arg('--steps', '60'));
const loadavg = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const f = (v) => v.toFixed(2).padStart(8);

function print(where, r, floor, cpu) {
  console.log(`drag bench: ${r.moved} of ${r.objects} objects dragged for ${steps} frames, whole drawing in view; ${where}`);
  console.log(`drag frame to frame        p50 ${f(pct(r.frameMs, 0.5))}  p95 ${f(pct(r.frameMs, 0.95))} ms`);
  console.log(`  pointer move handling    p50 ${f(pct(r.moveMs, 0.5))}  p95 ${f(pct(r.moveMs, 0.95))} ms`);
  console.log(`  render                   p50 ${f(pct(r.renderMs, 0.5))}  p95 ${f(pct(r.renderMs, 0.95))} ms  (renders that drew every object: ${r.fullRendersDuringDrag})`);
  console.log(`one full render of the scene   ${f(r.fullRenderMs)} ms`);
  console.log(`floor: bare page repainting the window  p50 ${f(pct(floor, 0.5))}  p95 ${f(pct(floor, 0.95))} ms`);
  if (cpu) console.log(`CPU ms per drag frame: web main thread ${f(cpu.page)}, web process ${f(cpu.web)}, UI process ${f(cpu.ui)}, X ${f(cpu.x)}`);
}

async function inChromium() {
  const { page, close } = await openBenchPage(join(here, 'app-page.ts'), 'DragBench');
  try {
    const floor = await page.evaluate((n) => globalThis.DragBench.floor(n), steps);
    const cdp = process.argv.includes('--profile') ? await page.context().newCDPSession(page) : null;
    if (cdp) { await cdp.send('Profiler.enable'); await cdp.send('Profiler.start'); }
    const figures = await page.evaluate((n) => globalThis.DragBench.chromium(n), steps);
    if (cdp) printProfile((await cdp.send('Profiler.stop')).profile);
    print('Chromium, bare 1280x720 canvas, dpr 1', figures, floor);
  } finally {
    await close();
  }
}

async function inApplication() {
  await withApplication(join(here, 'app-page.ts'), 'DragBench', async ({ where, call, cpu }) => {
    const load = loadavg();
    const floor = await call('floor', steps);
    const before = cpu();
    const figures = await call('run', steps);
    const spent = cpuSince(before, cpu());
    const perFrame = Object.fromEntries(Object.entries(spent).map(([k, v]) => [k, v / steps]));
    print(where, figures, floor, perFrame);
    console.log(`machine load (1/5/15 min): before ${load}, after ${loadavg()}`);
  });
}

await inChromium();
if (process.argv.includes('--app')) await inApplication();
