// The drawing library in the running application with bad input: a vanished
// linked folder, a name the file system refuses, a recent file replaced by a
// folder, a projects list edited into nonsense. Real pointer and key input;
// real files in a temporary folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { promisify } from 'node:util';
import { appdataWith, blankStartSettings, tempFolder, withApp } from './lib/app.mjs';

const run = promisify(execFile);

function drawingText(objects = 1) {
  const records = Array.from({ length: objects }, (_, i) => ({
    type: 'Rect', version: '7.4.0', left: 60 + 50 * i, top: 80, width: 40, height: 40, fill: '#9bc', driftpadId: `r${i}`,
  }));
  return JSON.stringify({ version: 4, json: { version: '7.4.0', objects: records }, background: 'grid' });
}

/** The centre of the first element matching the selector, in page coordinates. */
async function centre(app, selector) {
  return app.waitFor(() => app.execute(`
    const element = document.querySelector(arguments[0]);
    if (!element || element.getClientRects().length === 0) return null;
    const r = element.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`, [selector]), { what: selector });
}

async function click(app, selector, button = 1) {
  const at = await centre(app, selector);
  await app.pointer([{ move: at, pause: 60 }, { click: button, pause: 60 }]);
}

async function type(text) {
  await run('xdotool', ['type', '--delay', '25', text]);
}

const texts = (app, selector) => app.execute(
  'return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())', [selector]);
const message = (app) => app.execute("const m = document.querySelector('.message-strip'); return m.hidden ? null : m.textContent");
const stored = (app, key) => app.execute('return JSON.parse(localStorage.getItem(arguments[0]) ?? "null")', [key]);

/** Answers the page's name dialog: everything typed replaces the suggested name. */
async function answerName(app, name) {
  await centre(app, '.name-input');
  await app.key('ctrl+a');
  await type(name);
  await app.key('Return');
}

test('a vanished linked folder, a refused name, a recent file replaced by a folder and a broken projects list each leave the lists usable', async (t) => {
  const gone = realpathSync(tempFolder('quillmark-gone-'));
  const locked = realpathSync(tempFolder('quillmark-kept-'));
  writeFileSync(join(locked, 'x.quillmark'), drawingText());
  const appdata = appdataWith(blankStartSettings({ launchMode: 'launcher' }));
  mkdirSync(join(appdata, 'app.quillmark.desktop'), { recursive: true });
  writeFileSync(join(appdata, 'app.quillmark.desktop', 'projects.json'),
    JSON.stringify([{ id: 'default', name: 'w', roots: [gone, locked] }]));
  rmSync(gone, { recursive: true });

  await withApp(t, { appdata }, async (app) => {
    await click(app, `.start-root[data-root="${gone}"]`);
    await app.waitFor(async () => (await texts(app, '.start-empty'))[0] === 'This folder has no drawings.', { what: 'the empty vanished folder' });
    await app.key('ctrl+backslash');
    await app.waitFor(async () => (await texts(app, '.tree-note')).length === 1, { what: 'the vanished folder in the tree' });
    assert.deepEqual(await texts(app, '.tree-note'), ['This folder cannot be read']);
    // A name the file system refuses gives the host's message.
    await click(app, `.tree-folder[data-path="${locked}"] > .tree-row`, 3);
    await click(app, '.sidebar-item-menu button:nth-child(1)');
    await answerName(app, 'a:b');
    await app.waitFor(async () => (await message(app)) === '文件名无效', { what: 'the invalid-name message' });

    // A recent drawing whose file was replaced by a folder.
    const replaced = join(locked, '..', `${basename(locked)}-replaced.quillmark`);
    mkdirSync(replaced);
    t.after(() => rmSync(replaced, { recursive: true, force: true }));
    await app.execute(`localStorage.setItem('recent-drawings', JSON.stringify([{ path: arguments[0], name: 'replaced', openedAt: Date.now() }]));
      window.__quillmarkEditor.library.library.changed('recent');`, [realpathSync(replaced)]);
    await app.key('Escape');
    await click(app, '[data-section="recent"]');
    await click(app, '.drawing-item');
    await app.waitFor(async () => (await message(app)) === 'The drawing could not be opened and was removed from the list.', { what: 'the missing-file message' });
    assert.deepEqual(await stored(app, 'recent-drawings'), []);
  });

  writeFileSync(join(appdata, 'app.quillmark.desktop', 'projects.json'), '{"hand": "edited');
  await withApp(t, { appdata }, async (app) => {
    await app.waitFor(async () => (await message(app)) !== null, { what: 'the projects error' });
    assert.deepEqual(await texts(app, '.start-empty-mount'), ['Link a local folder']);
    await click(app, '[data-section="starred"]');
    assert.equal((await texts(app, '.start-section-title'))[0], 'Starred');
  });
});
