import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { withApp, sleep, appdataWith, blankStartSettings, centreOf, tempFolder } from './lib/app.mjs';
import { decodePng } from './lib/png.mjs';

// Exports in the running application, started with real X input: the canvas
// context menu, the export dialog with the scripted save dialog (cancel, then a
// path), and Copy as image read back from the X clipboard.

const run = promisify(execFile);
const windowTitle = (app) => app.execute('return document.title');

async function ready(app) {
  await app.waitFor(() => app.execute('return !!window.__quillmarkEngine && !!window.__quillmarkEngine.canvas.upperCanvasEl.offsetParent'),
    { what: 'the editor canvas' });
  await app.activate(await windowTitle(app));
  // A drawing with room around it: a filled rectangle and a stroke.
  await app.execute(`
    const engine = window.__quillmarkEngine;
    return engine.replaceDocument({ version: 4, background: 'paper', json: { version: '7.4.0', objects: [
      { type: 'Rect', version: '7.4.0', left: 260, top: 180, width: 200, height: 120, originX: 'left', originY: 'top',
        fill: '#2a9d8f', stroke: '#252c2a', strokeWidth: 4 },
      { type: 'Path', version: '7.4.0', path: [['M', 300, 360], ['Q', 400, 420, 520, 350]], fill: null,
        stroke: '#e76f51', strokeWidth: 6, strokeLineCap: 'round' },
    ] } }).then(() => { engine.setTool('select'); window.dispatchEvent(new CustomEvent('driftpad:tool')); });`);
}

/** Real pointer steps at page coordinates; the page's own report of where the pointer was corrects the aim. */
async function click(app, [x, y], button = 1) {
  await app.pointer([{ move: [x, y], pause: 60 }, { down: button, pause: 60 }, { up: button, pause: 120 }], await windowTitle(app));
}

/** The canvas menu at page (x, y), opened by the right button. */
async function openCanvasMenu(app, at) {
  await click(app, at, 3);
  await app.waitFor(() => app.execute(`return !document.querySelector('.context-menu').hidden`), { what: 'the canvas menu' });
}

async function menuItem(app, action) {
  return app.waitFor(() => app.execute(`
    const item = document.querySelector('.context-menu:not([hidden]) [data-menu-action=${JSON.stringify(action)}]');
    if (!item) return null;
    const r = item.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`), { what: `the menu item ${action}` });
}

const dialogState = (app) => app.execute(`
  const backdrop = document.querySelector('.dialog-layer .dialog-backdrop');
  return backdrop && { state: backdrop.dataset.state, title: backdrop.querySelector('h2').textContent,
    detail: backdrop.querySelector('.export-detail').textContent, status: backdrop.querySelector('.export-status').textContent };`);

test('transparent PNG through the export dialog: a cancelled save keeps it, a chosen path gets the file', async (t) => {
  const appdata = appdataWith(blankStartSettings());
  const target = join(tempFolder(), 'exported.png');
  await withApp(t, { appdata }, async (app) => {
    await ready(app);
    await openCanvasMenu(app, [120, 120]);
    await click(app, await menuItem(app, 'export-all-transparent-png'));
    await app.waitFor(async () => (await dialogState(app))?.state === 'ready', { what: 'the prepared export' });
    const shown = await dialogState(app);
    assert.equal(shown.title, 'Transparent PNG');
    assert.match(shown.detail, / · Entire canvas · \d+ × \d+ px$/);

    app.scriptDialogs(null);
    await click(app, await centreOf(app, '.export-save'));
    await app.waitFor(async () => (await dialogState(app))?.state === 'ready' && app.dialogLog().length === 1,
      { what: 'the cancelled save dialog' });
    assert.ok(await dialogState(app), 'the export dialog stays after a cancel');
    const [asked] = app.dialogLog();
    assert.equal(asked.kind, 'save');
    assert.match(JSON.stringify(asked), /\.png/);

    app.scriptDialogs(target);
    await click(app, await centreOf(app, '.export-save'));
    await app.waitFor(async () => existsSync(target) && !(await dialogState(app)), { what: 'the written file and the closed dialog' });
    const png = decodePng(readFileSync(target));
    const size = /(\d+) × (\d+) px$/.exec(shown.detail).slice(1).map(Number);
    assert.deepEqual([png.width, png.height], size);
    assert.equal(png.channels, 4);
    for (const [x, y] of [[0, 0], [png.width - 1, 0], [0, png.height - 1], [png.width - 1, png.height - 1]]) {
      assert.equal(png.alpha(x, y), 0, `corner ${x},${y} is transparent`);
    }
    // The rectangle's middle is solid and keeps its colour.
    assert.equal(png.alpha(png.width >> 1, Math.round(png.height * 0.3)), 255);
    await app.screenshot('export-dialog-closed');
  });
});

test('Copy canvas as image puts a PNG on the clipboard that xclip reads back', async (t) => {
  const appdata = appdataWith(blankStartSettings());
  await withApp(t, { appdata }, async (app) => {
    await ready(app);
    await openCanvasMenu(app, [120, 120]);
    await click(app, await menuItem(app, 'copy-all-png'));
    const message = await app.waitFor(() => app.execute(`
      const strip = document.querySelector('.message-strip');
      return strip.hidden ? null : strip.textContent;`), { what: 'the copy message' });
    assert.equal(message, 'Image copied to clipboard');
    const expected = await app.execute('return window.__quillmarkEngine.renderExport("all", (b) => [Math.floor(b.width * 2), Math.floor(b.height * 2)])');
    const bytes = await app.waitFor(async () => {
      const { stdout } = await run('xclip', ['-selection', 'clipboard', '-o', '-t', 'image/png'],
        { encoding: 'buffer', maxBuffer: 64 * 1024 * 1024 }).catch(() => ({ stdout: Buffer.alloc(0) }));
      return stdout.length > 8 ? stdout : null;
    }, { what: 'a PNG on the clipboard' });
    const png = decodePng(bytes);
    assert.deepEqual([png.width, png.height], expected);
    // The paper is painted: the corner is opaque.
    assert.equal(png.alpha(0, 0), 255);
    await sleep(100);
  });
});

test('Export canvas as PNG downloads driftpad-YYYYMMDDHHMM.png to the download folder, numbering a second one', async (t) => {
  const appdata = appdataWith(blankStartSettings());
  const config = tempFolder();
  const downloads = join(config, 'Downloads');
  writeFileSync(join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  await withApp(t, { appdata, env: { XDG_CONFIG_HOME: config } }, async (app) => {
    await ready(app);
    const before = new Date();
    for (let i = 0; i < 2; i += 1) {
      await openCanvasMenu(app, [120, 120]);
      await click(app, await menuItem(app, 'export-all-png'));
      await app.waitFor(() => existsSync(downloads) && readdirSync(downloads).filter((name) => name.endsWith('.png')).length === i + 1,
        { what: `download ${i + 1}` });
    }
    // The plain name first: " (1)" would sort before ".png".
    const names = readdirSync(downloads).sort((a, b) => a.length - b.length || a.localeCompare(b));
    const minute = before.toISOString().slice(0, 16).replace(/[-:T]/g, '');
    assert.match(names[0], /^driftpad-\d{12}\.png$/);
    assert.ok(names[0].slice(9, 21) >= minute, `${names[0]} names the current UTC minute`);
    assert.match(names[1], /^driftpad-\d{12}( \(1\))?\.png$/);
    const expected = await app.execute('return window.__quillmarkEngine.renderExport("all", (b) => [Math.floor(b.width * 2), Math.floor(b.height * 2)])');
    for (const name of names) {
      const file = join(downloads, name);
      await app.waitFor(() => { try { return decodePng(readFileSync(file)).width > 0; } catch { return false; } }, { what: `${name} complete` });
      const png = decodePng(readFileSync(file));
      assert.deepEqual([png.width, png.height], expected);
      assert.equal(png.alpha(0, 0), 255, 'the paper is painted');
    }
  });
});
