import { defineConfig } from 'vitest/config';
import { playwright } from '@vitest/browser-playwright';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { resolve } from 'node:path';
import type { BrowserCommand } from 'vitest/node';

/** For browser tests: renders SVG text with Debian's rsvg-convert at a pixel size; answers base64 PNG. */
const rsvgConvert: BrowserCommand<[svg: string, width: number, height: number]> = (_context, svg, width, height) => {
  const run = spawnSync('rsvg-convert', ['--format', 'png', '--width', String(width), '--height', String(height)],
    { input: svg, maxBuffer: 256 * 1024 * 1024 });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`rsvg-convert failed: ${run.stderr.toString().trim()}`);
  return run.stdout.toString('base64');
};

/** For the public show tests: the real relay service on loopback, built with the host. Answers its port. */
const relays = new Map<number, { child: ChildProcess; log: string[] }>();
const startRelay: BrowserCommand<[options?: string[]]> = (_context, options = []) => new Promise<number>((done, fail) => {
  const binary = resolve(import.meta.dirname, '../build/relay/quillmark-relay');
  const child = spawn(binary, ['--bind', '127.0.0.1', '--port', '0', ...options], { stdio: ['ignore', 'ignore', 'pipe'] });
  const log: string[] = [];
  let pending = '';
  child.on('error', fail);
  child.stderr!.setEncoding('utf8').on('data', (text: string) => {
    pending += text;
    const lines = pending.split('\n');
    pending = lines.pop()!;
    for (const line of lines) {
      log.push(line);
      const port = /"event":"listening".*"port":(\d+)/.exec(line)?.[1];
      if (port) {
        relays.set(Number(port), { child, log });
        done(Number(port));
      }
    }
  });
});
/** Stops the relay on `port`; answers its log lines. */
const stopRelay: BrowserCommand<[port: number]> = (_context, port) => new Promise<string[]>((done) => {
  const relay = relays.get(port);
  if (!relay) return done([]);
  relays.delete(port);
  relay.child.on('exit', () => done(relay.log));
  relay.child.kill('SIGTERM');
});

// Logic runs in Node; anything that needs a canvas or the DOM runs in
// Debian's Chromium (never a downloaded browser).
export default defineConfig({
  // The relay's viewer page as `npm run build` leaves it, for the public show test.
  define: { __LIVE_PAGE__: JSON.stringify(resolve(import.meta.dirname, 'dist-live')) },
  test: {
    setupFiles: ['./test-setup.ts'],
    // Time limits only stop a hung test: the test command also runs on small, busy
    // machines, where the heaviest cases take several times as long as here.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    expect: { poll: { timeout: 10_000 } },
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
            commands: { rsvgConvert, startRelay, stopRelay },
          },
        },
      },
    ],
  },
});
