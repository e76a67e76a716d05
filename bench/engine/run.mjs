// Engine benchmark: time to read and show a drawing of 1,000 and 10,000
// objects, then frame times (p50/p95) while panning and while zooming it
// (fitted to a 1280x720 window, dpr 1), in Debian's Chromium.
// Usage: node bench/engine/run.mjs [--frames N] [--counts 1000,10000]
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const pages = resolve(here, '../../pages');
const require = createRequire(join(pages, 'package.json'));
const { build } = await import(require.resolve('vite'));
const { chromium } = require('playwright-core');

const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};
const frames = Number(arg('--frames', '120'));
const counts = arg('--counts', '1000,10000').split(',').map(Number);

const out = mkdtempSync(join(tmpdir(), 'engine-bench-'));
const profile = mkdtempSync(join(tmpdir(), 'engine-bench-profile-'));
try {
  await build({
    configFile: false,
    root: pages,
    logLevel: 'warn',
    resolve: { alias: { fabric: require.resolve('fabric') } },
    build: {
      outDir: out,
      emptyOutDir: true,
      minify: false,
      lib: { entry: join(here, 'page.ts'), formats: ['iife'], name: 'EngineBench', fileName: () => 'engine.js' },
    },
  });
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 720 },
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
  const page = await browser.newPage();
  page.on('crash', () => console.error('engine bench: the page crashed'));
  page.on('console', (m) => { if (m.type() === 'error') console.error('page:', m.text()); });
  await page.setContent('<!doctype html><html><body style="margin:0"></body></html>');
  await page.addScriptTag({ path: join(out, 'engine.js') });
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
  await browser.close();

  const pct = (values, q) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  };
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
  if (!process.argv.includes("--keep")) rmSync(out, { recursive: true, force: true });
  else console.log("kept", out);
  rmSync(profile, { recursive: true, force: true });
}
