// Ink benchmark: per-move processing time, frame times (p50/p95) and the
// time to finish a 500-point stroke with each brush, over 5,000 objects, in
// Debian's Chromium. Usage: node bench/ink/run.mjs [--points N] [--brushes a,b]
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
const points = Number(arg('--points', '500'));
const kinds = arg('--brushes', 'normal,fountain,marker,pencil,watercolor,eraser').split(',');
const objects = 5000;

const out = mkdtempSync(join(tmpdir(), 'ink-bench-'));
const profile = mkdtempSync(join(tmpdir(), 'ink-bench-profile-'));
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
      lib: { entry: join(here, 'page.ts'), formats: ['iife'], name: 'InkBench', fileName: () => 'ink.js' },
    },
  });
  // A fresh, empty profile folder for every run.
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
  await page.setContent('<!doctype html><html><body style="margin:0"></body></html>');
  await page.addScriptTag({ path: join(out, 'ink.js') });
  const results = await page.evaluate(
    ([k, p, o]) => globalThis.InkBench.run(k, p, o),
    [kinds, points, objects],
  );
  await browser.close();

  const pct = (values, q) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  };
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
  rmSync(out, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
