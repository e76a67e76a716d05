// Text benchmark: opening text-heavy drawings, in Chromium on a bare page with
// a fresh editor engine and in the running application's editor page (needs a
// display). For each file: the time from the file text to the first painted
// frame, the longest the page's main thread went without running a task
// during the open, and the web process's peak resident memory; beside them
// the floor on the same page: parse the same JSON, measure every line of
// every text on a bare canvas, show a frame.
// Usage: xvfb-run -a dbus-run-session node bench/text/run.mjs [--cases 0,1,2] [--only chromium|app]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadavg } from 'node:os';
import { withApplication } from '../lib/app-page.mjs';
import { arg, openBenchPage } from '../lib/chromium-page.mjs';
import { pageProcess, withPeakRss } from '../lib/peak-rss.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const entry = join(here, 'page.ts');
const chosen = arg('--cases', '0,1,2').split(',').filter(Boolean).map(Number);
const only = arg('--only', '');

/** Runs every chosen case through `call(name, ...args)`, sampling the web process under `root` that holds the page. */
async function measure(call, root) {
  const rows = [];
  const { pid } = await pageProcess(root, () => call('spin', 1_000));
  for (const index of chosen) {
    const file = await call('prepare', index);
    const floor = await withPeakRss(pid, () => call('floor'));
    const open = await withPeakRss(pid, () => call('open'));
    rows.push({ file, floor, open });
  }
  return rows;
}

const cell = (n, width = 9) => n.toFixed(0).padStart(width);
function print(where, rows) {
  console.log(`\ntext bench: ${where}; load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  console.log('file                                      MB  |    open ms  stall ms  peak MiB (start) | floor ms  stall ms  peak MiB | outcome');
  for (const { file, floor, open } of rows) {
    console.log(file.name.padEnd(38) + cell(file.megabytes, 6) + '  |' + cell(open.value.ms, 11) + cell(open.value.stallMs, 10)
      + cell(open.peakMiB, 10) + ` (${open.startMiB.toFixed(0)})`.padEnd(8) + ' |' + cell(floor.value.ms) + cell(floor.value.stallMs, 10)
      + cell(floor.peakMiB, 10) + ' | ' + open.value.outcome);
  }
}

if (only !== 'app') {
  const { page, close } = await openBenchPage(entry, 'TextBench');
  try {
    const call = (name, ...args) => page.evaluate(([n, a]) => globalThis.TextBench[n](...a), [name, args]);
    print('Chromium, bare 1280x720 page, a fresh editor engine', await measure(call, process.pid));
  } finally {
    await close();
  }
}
if (only !== 'chromium') {
  await withApplication(entry, 'TextBench', async ({ where, call, pid }) => print(where, await measure(call, pid)));
}
