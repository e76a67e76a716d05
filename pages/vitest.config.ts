import { defineConfig } from 'vitest/config';
import { playwright } from '@vitest/browser-playwright';
import { spawnSync } from 'node:child_process';
import type { BrowserCommand } from 'vitest/node';

/** For browser tests: renders SVG text with Debian's rsvg-convert at a pixel size; answers base64 PNG. */
const rsvgConvert: BrowserCommand<[svg: string, width: number, height: number]> = (_context, svg, width, height) => {
  const run = spawnSync('rsvg-convert', ['--format', 'png', '--width', String(width), '--height', String(height)],
    { input: svg, maxBuffer: 256 * 1024 * 1024 });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`rsvg-convert failed: ${run.stderr.toString().trim()}`);
  return run.stdout.toString('base64');
};

// Logic runs in Node; anything that needs a canvas or the DOM runs in
// Debian's Chromium (never a downloaded browser).
export default defineConfig({
  test: {
    setupFiles: ['./test-setup.ts'],
    projects: [
      {
        extends: true,
        test: {
          name: 'node',
          include: ['**/*.test.ts'],
          exclude: ['**/*.browser.test.ts', 'node_modules/**', 'dist/**'],
          environment: 'node',
        },
      },
      {
        extends: true,
        test: {
          name: 'browser',
          // QUILLMARK_WRITE_SAMPLE runs the sample drawing's writer instead of the tests (scripts/make-sample.sh).
          include: process.env.QUILLMARK_WRITE_SAMPLE ? ['editor/templates/write-sample.browser.ts'] : ['**/*.browser.test.ts'],
          exclude: ['node_modules/**', 'dist/**'],
          browser: {
            enabled: true,
            headless: true,
            screenshotFailures: false,
            provider: playwright({
              launchOptions: {
                executablePath: '/usr/bin/chromium',
                args: [
                  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync',
                ],
              },
            }),
            instances: [{ browser: 'chromium' }],
            // A desktop window, not the default phone-sized frame: the dock is wider than 414 pixels.
            viewport: { width: 1280, height: 800 },
            commands: { rsvgConvert },
          },
        },
      },
    ],
  },
});
