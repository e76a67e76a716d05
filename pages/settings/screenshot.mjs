// Screenshots of the settings page in light and dark, with the host channel
// faked in the page. Serves the pages from Vite on loopback only.
//   node settings/screenshot.mjs [output folder]

import { startScreenshotSession } from '../shared/screenshot-session.mjs';

const { port, browser, shoot, close } = await startScreenshotSession();

const shots = [
  { name: 'settings-light', appearance: 'light', language: 'en', tab: 'general' },
  { name: 'settings-dark', appearance: 'dark', language: 'en', tab: 'general' },
  { name: 'settings-canvas-zh', appearance: 'light', language: 'zh', tab: 'canvas' },
  { name: 'settings-mcp-dark', appearance: 'dark', language: 'en', tab: 'mcp' },
  { name: 'settings-ar', appearance: 'light', language: 'ar', tab: 'general' },
];

try {
  for (const shot of shots) {
    const context = await browser.newContext({ viewport: { width: 600, height: 500 }, deviceScaleFactor: 2 });
    const page = await context.newPage();
    await page.addInitScript((settings) => {
      let stored = settings;
      const commands = {
        get_settings: () => stored,
        save_settings: ({ settings: next }) => (stored = next),
        mcp_status: () => ({
          running: true, port: 50123, bridgePath: '/home/ada/.config/quillmark/mcp-bridge.json',
          binaryPath: '/usr/bin/quillmark',
          configSnippet: { mcpServers: { quillmark: { command: '/usr/bin/quillmark', args: ['--mcp'] } } },
        }),
      };
      window.webkit = { messageHandlers: {
        host: { postMessage: async ({ cmd, args }) => commands[cmd](args ?? {}) },
        shell: { postMessage: async () => null },
      } };
      localStorage.setItem('studio-appearance', settings.appearance);
    }, {
      launchMode: 'launcher', appearance: shot.appearance, chromeTheme: 'dark', language: shot.language,
      defaultBackground: 'grid', showRulers: true, defaultStrokeWidth: 5, autoSave: true,
      launcherView: 'cards', maxOpenTabs: 20,
    });
    await page.goto(`http://127.0.0.1:${port}/settings.html`);
    await page.waitForSelector('html[data-booted="true"]');
    await page.click(`[data-tab="${shot.tab}"]`);
    await shoot(page, shot.name);
    await context.close();
  }
} finally {
  await close();
}
