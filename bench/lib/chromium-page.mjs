// Shared by the page benchmarks: bundles a benchmark page module with the pages'
// own Vite and Fabric, and opens it in Debian's Chromium with a fresh profile.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const pages = resolve(dirname(fileURLToPath(import.meta.url)), '../../pages');
const require = createRequire(join(pages, 'package.json'));
const { build } = await import(require.resolve('vite'));
const { chromium } = require('playwright-core');

export const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
};

export const percentile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

/** Prints self time per function of a CDP CPU profile, to see where a slow figure comes from. */
export function printProfile(profile, top = 30) {
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  profile.samples.forEach((id, i) => {
    const { functionName, url, lineNumber } = byId.get(id).callFrame;
    const key = `${functionName || '(anon)'} ${url.split('/').pop()}:${lineNumber}`;
    self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  });
  for (const [key, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top)) console.log(ms.toFixed(0).padStart(7), key);
}

/**
 * Bundles `entry` with the pages' own Vite and Fabric as an IIFE that defines
 * `globalName`; returns {file, cleanup} (the bundle stays with --keep).
 */
export async function bundleBenchModule(entry, globalName) {
  const out = mkdtempSync(join(tmpdir(), 'bench-bundle-'));
  const cleanup = () => {
    if (process.argv.includes('--keep')) console.log('kept', out);
    else rmSync(out, { recursive: true, force: true });
  };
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
        lib: { entry, formats: ['iife'], name: globalName, fileName: () => 'bench.js' },
      },
    });
  } catch (error) {
    cleanup();
    throw error;
  }
  return { file: join(out, 'bench.js'), cleanup };
}

/**
 * Builds `entry` as an IIFE exposing `globalName` and loads it into an empty page.
 * Returns {page, close}; close() ends the browser and removes the temporary folders.
 * `extraArgs` go to Chromium's command line.
 */
export async function openBenchPage(entry, globalName, extraArgs = []) {
  const bundle = await bundleBenchModule(entry, globalName);
  const profile = mkdtempSync(join(tmpdir(), 'bench-profile-'));
  const cleanup = () => {
    bundle.cleanup();
    rmSync(profile, { recursive: true, force: true });
  };
  try {
    const browser = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      viewport: { width: 1280, height: 720 },
      args: [
        '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', ...extraArgs,
      ],
    });
    const page = await browser.newPage();
    page.on('crash', () => console.error('bench: the page crashed'));
    page.on('console', (m) => { if (m.type() === 'error') console.error('page:', m.text()); });
    await page.setContent('<!doctype html><html><body style="margin:0"></body></html>');
    await page.addScriptTag({ path: bundle.file });
    return {
      page,
      async close() {
        await browser.close();
        cleanup();
      },
    };
  } catch (error) {
    cleanup();
    throw error;
  }
}
