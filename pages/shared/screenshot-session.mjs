// Shared by the page screenshot scripts: the pages served by Vite on loopback and
// Debian's Chromium, plus the output folder from the command line.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { chromium } from 'playwright';
import { createServer } from 'vite';

export async function startScreenshotSession() {
  const outDir = resolve(process.argv[2] ?? '/tmp/quillmark-shots');
  mkdirSync(outDir, { recursive: true });
  const pagesRoot = resolve(import.meta.dirname, '..');
  const server = await createServer({
    root: pagesRoot,
    configFile: resolve(pagesRoot, 'vite.config.ts'),
    server: { host: '127.0.0.1', port: 0, hmr: false },
    logLevel: 'warn',
  });
  await server.listen();
  const { port } = server.httpServer.address();
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return {
    outDir,
    port,
    browser,
    /** Waits for the fonts (and `settleMs` for late layout), saves `<name>.png` and prints its path. */
    async shoot(page, name, settleMs = 0) {
      await page.evaluate(() => document.fonts.ready);
      if (settleMs > 0) await page.waitForTimeout(settleMs);
      const file = resolve(outDir, `${name}.png`);
      await page.screenshot({ path: file });
      console.log(file);
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
