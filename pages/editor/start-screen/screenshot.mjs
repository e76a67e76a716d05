// Screenshots of the start screen (cards and list, light and dark, Arabic, a
// folder), the sidebar and the command search, with the host channel faked in
// the page over a small linked folder. Serves the pages from Vite on loopback.
//   node editor/start-screen/screenshot.mjs [output folder]

import { startScreenshotSession } from '../../shared/screenshot-session.mjs';

const { port, browser, shoot, close } = await startScreenshotSession();

const ROOT = '/home/ana/Drawings';
const NAMES = ['Roadmap', 'Team retro', 'System sketch', 'Blueprint talk', 'Moodboard', 'Weekly notes'];
const PAPERS = ['grid', 'paper', 'engineering', 'blueprint', 'kraft', 'white'];

const shots = [
  { name: 'library-cards-light', appearance: 'light', language: 'en', view: 'cards' },
  { name: 'library-list-light', appearance: 'light', language: 'en', view: 'list' },
  { name: 'library-cards-dark', appearance: 'dark', language: 'en', view: 'cards' },
  { name: 'library-folder-dark', appearance: 'dark', language: 'en', view: 'cards', folder: true },
  { name: 'library-arabic', appearance: 'light', language: 'ar', view: 'cards' },
  { name: 'library-sidebar', appearance: 'light', language: 'en', view: 'list', sidebar: true },
  { name: 'library-search', appearance: 'light', language: 'en', view: 'cards', search: true },
];

try {
  for (const shot of shots) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    page.on('pageerror', (error) => console.error(shot.name, error));
    await page.addInitScript(({ settings, root, names, papers }) => {
      let stored = settings;
      const files = new Map();
      names.forEach((name, i) => {
        const objects = Array.from({ length: 4 + i }, (_, k) => ({
          type: 'Rect', version: '7.4.0', left: 80 + 120 * k, top: 120 + 60 * (k % 3), width: 100, height: 70, rx: 10, ry: 10,
          fill: ['#f6d365', '#a6c1ee', '#c2e9fb', '#fbc2eb', '#d4fc79'][k % 5], stroke: '#252c2a', strokeWidth: 3,
          driftpadId: `r${i}-${k}`, driftpadKind: 'shape',
        }));
        files.set(`${root}/${name}.quillmark`, JSON.stringify({ version: 4, json: { version: '7.4.0', objects }, background: papers[i] }));
      });
      const folders = [`${root}/Archive`, `${root}/Clients`];
      const commands = {
        get_settings: () => stored,
        save_settings: ({ settings: next }) => (stored = next),
        recovery: () => null,
        document_open_queue: () => [],
        open_settings: () => null,
        save_file: () => null,
        reveal_file: () => null,
        open_file: ({ path }) => ({ path, text: files.get(path), stamp: 's' }),
        workspace: () => [{ id: 'default', name: 'w', roots: [root] }],
        list_folder: ({ path }) => (path === root
          ? [...folders.map((p) => ({ path: p, name: p.slice(root.length + 1), folder: true })),
            ...[...files.keys()].sort().map((p) => ({ path: p, name: p.slice(root.length + 1), folder: false }))]
          : []),
        find_drawings: ({ query }) => [...files.keys()].filter((p) => p.toLowerCase().includes(query.toLowerCase())),
      };
      window.webkit = { messageHandlers: {
        host: { postMessage: async ({ cmd, args }) => {
          if (!commands[cmd]) throw new Error(`unknown ${cmd}`);
          return commands[cmd](args ?? {});
        } },
        shell: { postMessage: async () => null },
      } };
    }, {
      settings: {
        launchMode: 'launcher', appearance: shot.appearance, chromeTheme: 'dark', language: shot.language,
        defaultBackground: 'paper', showRulers: false, defaultStrokeWidth: 5, autoSave: true,
        launcherView: shot.view, maxOpenTabs: 20,
      },
      root: ROOT, names: NAMES, papers: PAPERS,
    });
    await page.goto(`http://127.0.0.1:${port}/index.html`);
    await page.waitForSelector('html[data-booted="true"]');
    // Opening each drawing makes it recent, with its paper and a thumbnail.
    await page.evaluate(async ({ root, names }) => {
      const { library } = window.__quillmarkEditor.library;
      for (const name of names) await library.open(`${root}/${name}.quillmark`);
      library.toggleStar(`${root}/Roadmap.quillmark`);
      library.toggleStar(`${root}/Moodboard.quillmark`);
    }, { root: ROOT, names: NAMES });
    if (!shot.sidebar) {
      await page.keyboard.press('Control+Shift+W');
      await page.waitForSelector('.start-screen:not([hidden]) .drawing-item');
    }
    if (shot.folder) {
      await page.click('.start-root');
      await page.waitForSelector('.folder-chip');
    }
    if (shot.sidebar) {
      await page.keyboard.press('Control+Backslash');
      await page.waitForSelector('.sidebar .file-row');
    }
    if (shot.search) {
      await page.keyboard.press('Control+K');
      await page.keyboard.type('o');
      await page.waitForSelector('.search-result[data-kind="drawing"]');
    }
    await shoot(page, shot.name, 300);
    await context.close();
  }
} finally {
  await close();
}
