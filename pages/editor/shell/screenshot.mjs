// Screenshots of the editor (light, dark, Arabic, start screen, unsaved
// dialog) with the host channel faked in the page. Serves the pages from Vite
// on loopback only.
//   node editor/shell/screenshot.mjs [output folder]

import { startScreenshotSession } from '../../shared/screenshot-session.mjs';

const { port, browser, shoot, close } = await startScreenshotSession();

const only = process.argv[3];
const shots = [
  { name: 'editor-light', appearance: 'light', chromeTheme: 'dark', language: 'en', sample: true },
  { name: 'editor-dark', appearance: 'dark', chromeTheme: 'dark', language: 'en', sample: true, rulers: true, inspector: true },
  { name: 'editor-light-chrome', appearance: 'light', chromeTheme: 'light', language: 'en', sample: true, menu: true },
  { name: 'editor-ar', appearance: 'light', chromeTheme: 'light', language: 'ar', sample: true, view: true },
  { name: 'editor-magnets', appearance: 'light', chromeTheme: 'light', language: 'en', sample: true, magnets: true },
  { name: 'editor-start', appearance: 'light', chromeTheme: 'dark', language: 'en' },
  { name: 'editor-unsaved', appearance: 'light', chromeTheme: 'dark', language: 'en', sample: true, quit: true },
];

try {
  for (const shot of shots.filter((s) => !only || s.name === only)) {
    const context = await browser.newContext({ viewport: { width: 1200, height: 760 }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    page.on('pageerror', (error) => console.error(shot.name, error));
    await page.addInitScript((settings) => {
      let stored = settings;
      const commands = {
        get_settings: () => stored,
        save_settings: ({ settings: next }) => (stored = next),
        recovery: () => null,
        document_open_queue: () => [],
        open_settings: () => null,
        save_file: () => null,
        workspace: () => [{ id: 'default', name: 'w', roots: ['/home/ana/Drawings'] }],
        list_folder: () => [],
        find_drawings: () => [],
      };
      window.webkit = { messageHandlers: {
        host: { postMessage: async ({ cmd, args }) => {
          if (!commands[cmd]) throw new Error(`unknown ${cmd}`);
          return commands[cmd](args ?? {});
        } },
        shell: { postMessage: async () => null },
      } };
    }, {
      launchMode: 'launcher', appearance: shot.appearance, chromeTheme: shot.chromeTheme, language: shot.language,
      defaultBackground: 'paper', showRulers: !!shot.rulers, defaultStrokeWidth: 5, autoSave: true,
      launcherView: 'cards', maxOpenTabs: 20,
    });
    await page.goto(`http://127.0.0.1:${port}/index.html`);
    await page.waitForSelector('html[data-booted="true"]');
    if (shot.sample) {
      await page.click('[data-action="launcher-example"]');
      await page.waitForFunction(() => document.querySelectorAll('.tab').length >= 2);
      await page.keyboard.press('Control+t');
      await page.waitForFunction(() => document.querySelectorAll('.tab').length >= 3);
      await page.keyboard.press('Control+Tab');
      await page.keyboard.press('Control+Tab');
      await page.waitForFunction(() => document.querySelector('.tab[aria-selected="true"]')?.textContent?.length > 0);
    }
    if (shot.menu) await page.click('.file-menu-button');
    if (shot.inspector) await page.click('.style-button');
    if (shot.view) await page.click('[data-action="view-menu"]');
    if (shot.magnets) await page.click('[data-action="magnets"]');
    if (shot.quit) {
      await page.evaluate(() => window.__quillmarkEditor.documents.changed());
      await page.evaluate(() => { void window.__quillmarkEditor.shell.dispatcher.run('quit'); });
      await page.waitForSelector('.unsaved-dialog');
    }
    await shoot(page, shot.name, 300);
    await context.close();
  }
} finally {
  await close();
}
