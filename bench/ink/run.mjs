// Ink benchmark: per-move processing time, frame times (p50/p95) and the
// time to finish a 500-point stroke with each brush, over 5,000 objects, in
// Debian's Chromium. Usage: node bench/ink/run.mjs [--points N] [--brushes a,b]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { arg, openBenchPage, percentile as pct } from '../lib/chromium-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const points = Number(arg('--points', '500'));
const kinds = arg('--brushes', 'normal,fountain,marker,pencil,watercolor,eraser').split(',');
const objects = 5000;

const { page, close } = await openBenchPage(join(here, 'page.ts'), 'InkBench');
try {
  const results = await page.evaluate(
    ([k, p, o]) => globalThis.InkBench.run(k, p, o),
    [kinds, points, objects],
  );
  const f = (v) => v.toFixed(2).padStart(9);
  console.log(`ink bench: ${points}-point stroke per brush, ${objects} objects, 1280x720, dpr 1`);
  console.log('brush        move p50  move p95  frame p50 frame p95    finish  add+render  (ms)');
  for (const r of results) {
    console.log(
      r.kind.padEnd(11) + f(pct(r.moveMs, 0.5)) + ' ' + f(pct(r.moveMs, 0.95)) + ' ' +
        f(pct(r.frameMs, 0.5)) + ' ' + f(pct(r.frameMs, 0.95)) + ' ' + f(r.finishMs) + '   ' + f(r.commitRenderMs),
    );
  }
} finally {
  await close();
}
