// Full-render benchmark per object kind: one render of 5,000 objects of one
// kind at a time, through the editor's engine and reader, in Debian's
// Chromium and in the running application's editor page in the same run
// (needs a display: xvfb-run -a dbus-run-session node bench/render/run.mjs).
// The application's column also gives the web process's main-thread CPU time
// per render, which the other work on a shared machine does not inflate.
// Usage: node bench/render/run.mjs [--chromium] [--kinds a;b]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { withApplication } from '../lib/app-page.mjs';
import { cpuSince } from '../lib/cpu-time.mjs';
import { arg, openBenchPage } from '../lib/chromium-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const entry = join(here, 'page.ts');
const kinds = arg('--kinds', 'rectangle, stroked;ellipse, filled;pen stroke;fountain outline;eraser stroke;text;raster stroke (image);pen stroke, cached per object').split(';');

const chromium = new Map();
{
  const { page, close } = await openBenchPage(entry, 'RenderBench');
  try {
    for (const kind of kinds) {
      await page.evaluate((k) => globalThis.RenderBench.load(k), kind);
      chromium.set(kind, await page.evaluate(() => globalThis.RenderBench.renders()));
    }
  } finally {
    await close();
  }
}

const f = (v) => (v === undefined ? '-' : v.toFixed(1)).padStart(10);
const print = (where, rows) => {
  console.log(`full render of 5,000 objects of one kind (median of 3, ms; CPU: mean of the 3); Chromium: bare 1250x728 canvas, dpr 1; application: ${where}`);
  console.log('kind                              Chromium  application  app/Chromium  app page CPU per render');
  for (const [kind, app] of rows) {
    const c = chromium.get(kind)[1];
    console.log(kind.padEnd(32) + f(c) + '   ' + f(app?.wall) + '   ' + (app ? (app.wall / c).toFixed(2) + 'x' : '-').padStart(10) + '   ' + f(app?.cpu));
  }
};

if (process.argv.includes('--chromium')) print('not run', kinds.map((k) => [k, null]));
else {
  await withApplication(entry, 'RenderBench', async ({ where, call, cpu }) => {
    const rows = [];
    for (const kind of kinds) {
      await call('load', kind);
      const before = cpu();
      const times = await call('renders');
      rows.push([kind, { wall: times[1], cpu: cpuSince(before, cpu()).page / 3 }]);
    }
    print(where, rows);
  });
}
