// The local version history in the running application: real saves through the
// host into a temporary folder, the browser database of the page, the dialog
// opened with the real key, its buttons clicked with the real pointer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { withAppDiscarding as withApp, appdataWith, blankStartSettings, centreOf, tempFolder } from './lib/app.mjs';

const MINUTE = 60_000;

function drawingText() {
  const objects = [
    { type: 'Rect', version: '7.4.0', originX: 'left', originY: 'top', left: 200, top: 160, width: 260, height: 150,
      fill: '#2a9d8f', stroke: '#252c2a', strokeWidth: 4, rx: 12, ry: 12 },
    { type: 'Path', version: '7.4.0', path: [['M', 240, 380], ['Q', 360, 460, 520, 370]], fill: null,
      stroke: '#e76f51', strokeWidth: 8, strokeLineCap: 'round' },
  ];
  return JSON.stringify({ version: 4, json: { version: '7.4.0', objects }, background: 'paper', documentId: crypto.randomUUID() });
}

const title = (app) => app.execute('return document.title');

async function click(app, [x, y]) {
  await app.pointer([{ move: [x, y], pause: 60 }, { down: 1, pause: 60 }, { up: 1, pause: 150 }], await title(app));
}

/** Moves the rectangle: a real edit through the engine's commit. */
const edit = (app, dx) => app.execute(`
  const engine = window.__quillmarkEngine;
  const rect = engine.canvas.getObjects()[0];
  rect.set({ left: rect.left + ${dx} });
  engine.commit();`);

const versions = (app) => app.execute(`
  const { history, shell } = window.__quillmarkEditor;
  return history.store.list(shell.activeDrawing().documentId)
    .then((all) => all.map((v) => ({ id: v.id, label: v.label, time: v.time, preview: v.preview.slice(0, 11) })));`);

const dialogRows = (app) => app.execute(`
  return [...document.querySelectorAll('.history-version')].map((row) => [row.dataset.kind, row.querySelector('strong').textContent,
    row.querySelector('.history-text span').textContent]);`);

async function saveWithKey(app, path, before) {
  await app.key('ctrl+s');
  await app.waitFor(() => readFileSync(path, 'utf8') !== before, { what: 'the save to disk' });
}

test('version history: saves, a named version, pruning, Open copy, light and dark', async (t) => {
  const folder = tempFolder();
  const path = join(folder, 'Plan.quillmark');
  writeFileSync(path, drawingText());
  const appdata = appdataWith(blankStartSettings({ chromeTheme: 'light' }));
  await withApp(t, { appdata }, async (app) => {
    await app.waitFor(() => app.execute('return !!window.__quillmarkEditor?.shell.booted'), { what: 'the editor' });
    await app.activate(await title(app));
    // A click on the empty top bar gives the page the keyboard.
    await click(app, await centreOf(app, '.topbar-spacer'));
    app.scriptDialogs(path);
    await app.key('ctrl+o');
    await app.waitFor(() => app.execute('return window.__quillmarkEditor.shell.activeDrawing()?.path === arguments[0]', [path]),
      { what: 'the opened drawing' });

    // Two saves within five minutes: one automatic version.
    await edit(app, 30);
    await saveWithKey(app, path, readFileSync(path, 'utf8'));
    await app.waitFor(async () => (await versions(app)).length === 1, { what: 'the first automatic version' });
    await edit(app, 30);
    await saveWithKey(app, path, readFileSync(path, 'utf8'));
    // The second save's recording runs after the write; a second version would show within this wait.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const afterTwo = await versions(app);
    assert.equal(afterTwo.length, 1);
    assert.equal(afterTwo[0].label, '');
    assert.equal(afterTwo[0].preview, 'data:image/');

    // The dialog from the real key, a named version recorded right after.
    await app.key('ctrl+shift+h');
    await app.waitFor(async () => (await dialogRows(app)).length === 1, { what: 'the dialog list' });
    assert.deepEqual((await dialogRows(app)).map(([kind, name]) => [kind, name]), [['automatic', 'Automatic version']]);
    await click(app, await centreOf(app, '.history-form input'));
    await app.execute(`const field = document.querySelector('.history-form input');
      field.value = 'Before review'; field.dispatchEvent(new Event('input', { bubbles: true }));`);
    await click(app, await centreOf(app, '.history-mark'));
    await app.waitFor(async () => (await dialogRows(app)).length === 2, { what: 'the named version in the list' });
    assert.deepEqual((await dialogRows(app)).map(([kind, name]) => [kind, name]),
      [['named', 'Before review'], ['automatic', 'Automatic version']]);
    await app.screenshot('version-history-light');
    await app.key('Escape');
    await app.waitFor(() => app.execute("return !document.querySelector('.history-dialog')"), { what: 'the dialog to close' });

    // 21 automatic versions: the oldest goes, the named one stays. The page's clock
    // moves six minutes per save instead of the test waiting.
    const first = (await versions(app)).find((v) => v.label === '');
    await app.execute(`const store = window.__quillmarkEditor.history.store;
      const start = Date.now(); let step = 0; store.clock = () => start + (++step) * ${6 * MINUTE};`);
    for (let i = 0; i < 20; i += 1) {
      await edit(app, 5);
      await saveWithKey(app, path, readFileSync(path, 'utf8'));
      await app.waitFor(async () => (await versions(app)).filter((v) => v.label === '').length === Math.min(i + 2, 20)
        && (i < 19 || !(await versions(app)).some((v) => v.id === first.id)), { what: `automatic version ${i + 2}` });
    }
    const pruned = await versions(app);
    assert.equal(pruned.filter((v) => v.label === '').length, 20);
    assert.ok(!pruned.some((v) => v.id === first.id), 'the oldest automatic version is pruned');
    assert.ok(pruned.some((v) => v.label === 'Before review'), 'the named version stays');

    // Dark, then "Open copy" of the newest automatic version.
    await app.execute(`const { shell } = window.__quillmarkEditor; shell.applySettings({ ...shell.settings, appearance: 'dark', chromeTheme: 'dark' });`);
    await app.key('ctrl+shift+h');
    await app.waitFor(async () => (await dialogRows(app)).length === 21, { what: 'the full list' });
    await app.screenshot('version-history-dark');
    const [, , shown] = (await dialogRows(app)).find(([kind]) => kind === 'automatic');
    await click(app, await centreOf(app, '.history-version[data-kind="automatic"] .history-copy'));
    await app.waitFor(() => app.execute("return !document.querySelector('.history-dialog')"), { what: 'the dialog to close' });
    const copy = await app.execute(`const { shell } = window.__quillmarkEditor; const tab = shell.activeDrawing();
      return { name: tab.name, path: tab.path, dirty: tab.revision !== tab.savedRevision, tabs: shell.tabs.tabs.length,
        objects: shell.engine.canvas.getObjects().length, documentId: tab.documentId,
        original: shell.tabs.tabs[0].documentId };`);
    assert.equal(copy.name, `Plan · ${shown.replace(/[\\/:]/g, '-')}`);
    assert.equal(copy.path, null);
    assert.equal(copy.dirty, true);
    assert.equal(copy.tabs, 2);
    assert.equal(copy.objects, 2);
    assert.notEqual(copy.documentId, copy.original);
  });
});
