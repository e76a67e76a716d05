import { defineConfig } from 'vitest/config';
import { playwright } from '@vitest/browser-playwright';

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
          include: ['**/*.browser.test.ts'],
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
          },
        },
      },
    ],
  },
});
