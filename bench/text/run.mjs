// Text benchmark: time to open text-heavy drawings in the running application's
// editor (parse, read, lay out, first full render) or to refuse them, beside the
// floor of measuring the same characters line by line on a bare canvas.
// Needs a display: xvfb-run -a dbus-run-session node bench/text/run.mjs [--cases 3,4,5]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runInApplication } from '../lib/app-page.mjs';
import { arg } from '../lib/chromium-page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const { where, result } = await runInApplication(join(here, 'app-page.ts'), 'TextBench',
  [arg('--cases', '').split(',').filter(Boolean).map(Number)]);
if (!Array.isArray(result)) throw new Error(`the page answered ${JSON.stringify(result).slice(0, 500)}`);
console.log(`text bench: ${where}`);
console.log('document                                  characters    open ms   floor ms  outcome');
for (const r of result) {
  console.log(r.name.padEnd(40) + String(r.characters).padStart(12) + r.openMs.toFixed(0).padStart(11)
    + r.floorMs.toFixed(0).padStart(11) + '  ' + r.outcome);
}
