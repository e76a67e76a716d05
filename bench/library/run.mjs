// Library benchmark: a linked folder of 5,000 drawings in 200 subfolders. In
// the running application (needs a display: xvfb-run -a dbus-run-session node
// bench/library/run.mjs) it times the command search from the keystroke that
// completes a query to its results on screen, and the start screen from a
// click on a subfolder to its drawings on screen (p50/p95). Beside each: the
// host command alone over the page channel, the floor under the figure.
// Usage: node bench/library/run.mjs [--queries N] [--folders N]
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { rendering } from '../lib/app-page.mjs';
import { arg, bundleBenchModule, percentile as pct } from '../lib/chromium-page.mjs';
import { App, APP_ID, appdataWith, blankStartSettings, tempFolder } from '../../tests/e2e/lib/app.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const queryCount = Number(arg('--queries', '40'));
const folderCount = Number(arg('--folders', '40'));
const SUBFOLDERS = 200;
const PER_FOLDER = 25;

function buildTree() {
  const root = tempFolder('quillmark-library-bench-');
  const text = JSON.stringify({ version: 4, json: { version: '7.4.0', objects: [] }, background: 'paper' });
  for (let f = 0; f < SUBFOLDERS; f += 1) {
    const folder = join(root, `project-${String(f).padStart(3, '0')}`);
    mkdirSync(folder);
    for (let d = 0; d < PER_FOLDER; d += 1) {
      writeFileSync(join(folder, `sketch n${String(f * PER_FOLDER + d).padStart(4, '0')}.quillmark`), text);
    }
  }
  return root;
}

const root = buildTree();
const appdata = appdataWith(blankStartSettings({ launchMode: 'launcher' }));
writeFileSync(join(appdata, APP_ID, 'projects.json'), JSON.stringify([{ id: 'default', name: 'bench', roots: [root] }]));
// Queries that match one drawing each make the host walk the whole tree.
const queries = Array.from({ length: queryCount }, (_, i) => `n${String((i * 997) % (SUBFOLDERS * PER_FOLDER)).padStart(4, '0')}`);

const bundle = await bundleBenchModule(join(here, 'page.ts'), 'LibraryBench');
const app = await App.start({ appdata, env: { QUILLMARK_RENDERING: rendering } });
let figures;
try {
  await app.setScriptTimeout(10 * 60_000);
  figures = await app.execute(`${readFileSync(bundle.file, 'utf8')}\nreturn LibraryBench.run(...arguments);`, [queries, folderCount]);
} finally {
  await app.stop();
  bundle.cleanup();
  rmSync(root, { recursive: true, force: true });
  rmSync(appdata, { recursive: true, force: true });
}
if (!figures || !Array.isArray(figures.keystrokeMs)) throw new Error(`the page answered ${JSON.stringify(figures).slice(0, 500)}`);

const f = (values) => `${pct(values, 0.5).toFixed(1).padStart(7)} ${pct(values, 0.95).toFixed(1).padStart(7)}`;
console.log(`library bench: ${SUBFOLDERS * PER_FOLDER} drawings in ${SUBFOLDERS} subfolders; the application's editor page (WebKitGTK, painted on the ${rendering.toUpperCase()})`);
console.log('                                              p50     p95  (ms; target p95 < 100)');
console.log(`search, keystroke to results shown       ${f(figures.keystrokeMs)}   (includes the 160 ms typing pause)`);
console.log(`search, end of the pause to results shown${f(figures.searchMs)}`);
console.log(`  floor: find_drawings alone             ${f(figures.findFloorMs)}   (whole-tree walk, one match)`);
console.log(`folder click to its ${figures.itemsPerFolder} drawings shown    ${f(figures.folderMs)}`);
console.log(`  floor: list_folder alone               ${f(figures.listFloorMs)}`);
console.log(`${queries.length} queries, ${figures.folderMs.length} folder clicks`);
