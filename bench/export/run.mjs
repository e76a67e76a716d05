// Export benchmark: a 2,000-object drawing exported as PNG (scale 2), 4× PNG
// and SVG in the running application's editor page, p50 of 5 runs each, with
// the longest time the page left input waiting during the export. Floors: the
// idle page's own longest gap, and encoding an empty bitmap of the same size.
// Needs a display: xvfb-run -a dbus-run-session node bench/export/run.mjs
// Usage: node bench/export/run.mjs [--objects N] [--runs N]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runInApplication } from '../lib/app-page.mjs';
import { arg, percentile as pct } from '../lib/chromium-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const objects = Number(arg('--objects', '2000'));
const runs = Number(arg('--runs', '5'));

const { where, result } = await runInApplication(join(here, 'app-page.ts'), 'ExportBench', [objects, runs]);
if (!result || !Array.isArray(result.figures)) throw new Error(`the page answered ${JSON.stringify(result).slice(0, 500)}`);
const f = (v) => (v === null ? '-' : v.toFixed(1)).padStart(10);
console.log(`export bench: ${objects} objects, p50 of ${runs}; ${where}`);
console.log(`idle page, longest gap between 0 ms timer ticks over 500 ms: ${result.idleStall.toFixed(1)} ms`);
console.log('kind       export p50  export max  stall p50  stall max  empty-encode  browser-encode  size');
for (const r of result.figures) {
  console.log(r.kind.padEnd(8) + f(pct(r.times, 0.5)) + f(Math.max(...r.times)) + f(pct(r.stalls, 0.5)) + f(Math.max(...r.stalls))
    + f(r.floorMs).padStart(14) + f(r.browserFloorMs).padStart(16) + '    ' + r.size);
}
console.log('(ms; target: export p50 < 1500 with the page answering input. empty-encode, the floor: this encoder on an empty');
console.log(' bitmap of the same size; browser-encode: the browser\'s own PNG encoder on it, which holds the page throughout)');
