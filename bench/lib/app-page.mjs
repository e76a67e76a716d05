// Shared by the page benchmarks' --app mode: bundles a benchmark page module and
// runs it inside the running application's editor page through WebDriver (needs
// a display: xvfb-run -a dbus-run-session node bench/<name>/run.mjs …).
import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { bundleBenchModule } from './chromium-page.mjs';
import { cpuNow } from './cpu-time.mjs';

/** What the application picks outside automation: the GPU where the machine has a render node. */
export const rendering = process.env.QUILLMARK_RENDERING
  ?? (existsSync('/dev/dri') && readdirSync('/dev/dri').some((name) => name.startsWith('renderD')) ? 'gpu' : 'cpu');

/**
 * Runs `globalName[name](...args)` in the page and waits for its answer by
 * asking every two seconds: the driver gives up on one request after five
 * minutes, which a loaded machine can exceed. A question is a short script
 * on the page's main thread, one in many frames.
 */
async function callInPage(app, globalName, name, args) {
  await app.execute(`window.__benchAnswer = null;
    Promise.resolve().then(() => window.${globalName}[arguments[0]](...arguments[1]))
      .then((value) => { window.__benchAnswer = { value }; }, (error) => { window.__benchAnswer = { error: String(error) + "\\n" + (error?.stack ?? "") }; });
    return true;`, [name, args]);
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const answer = await app.execute('return window.__benchAnswer;');
    if (answer?.error) throw new Error(`${globalName}.${name}: ${answer.error}`);
    if (answer) return answer.value ?? null;
  }
}

/**
 * Starts the application painted as it would be here, on a new blank drawing
 * (default settings otherwise: no rulers, light paper), loads `entry` (an IIFE
 * defining `globalName`) into its editor page and hands `work` a session:
 * `call(name, ...args)` runs `globalName[name](...args)` in the page,
 * `cpu()` reads the application's on-CPU milliseconds so far (cpu-time.mjs),
 * `pid` is the root of the application's process tree,
 * `where` describes the surface. `start`: App.start's options (appdata, …).
 * Returns what `work` returns.
 */
export async function withApplication(entry, globalName, work, start = {}) {
  const { App, appdataWith, blankStartSettings } = await import('../../tests/e2e/lib/app.mjs');
  const bundle = await bundleBenchModule(entry, globalName);
  // A drawing open in the editor, as the user works: launched on the start
  // screen, the benchmark's drawing would sit under the start screen, which
  // is then repainted over every frame and the editor's own chrome is hidden.
  const ownAppdata = start.appdata ? null : appdataWith(blankStartSettings());
  const app = await App.start({ ...start, appdata: start.appdata ?? ownAppdata, env: { QUILLMARK_RENDERING: rendering, ...start.env } });
  try {
    await app.setScriptTimeout(15 * 60_000);
    const size = await app.execute('const c = window.__quillmarkEngine.canvas; return [c.width, c.height, devicePixelRatio]');
    await app.execute(`${readFileSync(bundle.file, 'utf8')}\nwindow.${globalName} = ${globalName}; return true;`);
    const where = `the application's editor page (WebKitGTK, painted on the ${rendering.toUpperCase()}), canvas ${size[0]}x${size[1]}, dpr ${size[2]}`;
    return await work({
      where,
      call: (name, ...args) => callInPage(app, globalName, name, args),
      cpu: () => cpuNow(app.driver.pid),
      pid: app.driver.pid,
    });
  } finally {
    await app.stop();
    bundle.cleanup();
    if (ownAppdata) rmSync(ownAppdata, { recursive: true, force: true });
  }
}

/** One call of `globalName.run(...args)` in the application's editor page: {where, result}. */
export function runInApplication(entry, globalName, args) {
  return withApplication(entry, globalName, async ({ where, call }) => ({ where, result: await call('run', ...args) }));
}
