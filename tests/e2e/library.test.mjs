// The drawing library in the running application: linking a folder through the
// scripted folder dialog, browsing and creating on the start screen, renaming
// from the sidebar, finding with Mod+K, and a recent drawing deleted on disk.
// Real pointer and key input throughout; real files in a temporary folder.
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

/**
 * The centre of the first element matching the selector, in page coordinates, once it
 * is on top there and has stopped moving (thumbnails and lists settle after they show).
 */
async function centre(app, selector) {
  let last = null;
  return app.waitFor(async () => {
    const at = await app.execute(`
      const element = document.querySelector(arguments[0]);
      if (!element || element.getClientRects().length === 0) return null;
      const r = element.getBoundingClientRect();
      const x = Math.round(r.left + r.width / 2), y = Math.round(r.top + r.height / 2);
      const top = document.elementFromPoint(x, y);
      return top && (top === element || element.contains(top)) ? [x, y] : null;`, [selector]);
    const settled = at && last && at[0] === last[0] && at[1] === last[1];
    last = at;
    return settled ? at : null;
  }, { what: selector });
}

async function click(app, selector, button = 1) {
  const at = await centre(app, selector);
  await app.pointer([{ move: at, pause: 60 }, { click: button, pause: 60 }]);
}

/**
 * Chooses the open item menu's nth entry. On a loaded machine the pointer can reach the
 * menu before it takes input; a menu still open after a second is clicked once more,
 * and the retry is logged so a menu that really ignores clicks shows up.
 */
async function chooseMenuItem(app, nth) {
  const selector = `.sidebar-item-menu button:nth-child(${nth})`;
  const open = () => app.execute("const m = document.querySelector('.sidebar-item-menu'); return !!m && !m.hidden");
  await click(app, selector);
  if (await app.waitFor(async () => !(await open()), { timeout: 1000, what: 'the menu to close' }).then(() => false, () => true)) {
    console.log(`# the item menu ignored a click on entry ${nth}; clicking again`);
    await click(app, selector);
  }
}

async function type(text) {
  await run('xdotool', ['type', '--delay', '25', text]);
}

const texts = (app, selector) => app.execute(
  'return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())', [selector]);
const message = (app) => app.execute("const m = document.querySelector('.message-strip'); return m.hidden ? null : m.textContent");
const stored = (app, key) => app.execute('return JSON.parse(localStorage.getItem(arguments[0]) ?? "null")', [key]);
const activePath = (app) => app.execute('return window.__quillmarkEditor.shell.activeDrawing()?.path ?? null');

/** Answers the page's name dialog: everything typed replaces the suggested name. */
async function answerName(app, name) {
  await centre(app, '.name-input');
  await app.key('ctrl+a');
  await type(name);
  await app.key('Return');
}

test('links a folder, creates, renames, finds and reopens drawings, and drops a vanished recent one', async (t) => {
  const folder = realpathSync(tempFolder('quillmark-library-'));
  writeFileSync(join(folder, 'Alpha.quillmark'), drawingText(2));
  writeFileSync(join(folder, 'Old.quillmark'), drawingText(1));
  const appdata = appdataWith(blankStartSettings({ launchMode: 'launcher' }));

  await withApp(t, { appdata }, async (app) => {
    // Link the folder with the start screen's "+" and the scripted folder dialog.
    app.scriptDialogs(folder);
    await click(app, '[data-action="launcher-mount"]');
    await app.waitFor(async () => (await texts(app, '.start-root')).includes(basename(folder)), { what: 'the linked folder' });
    assert.equal(app.dialogLog().at(-1)?.kind, 'folder');

    // Browse it.
    await click(app, '.start-root');
    await app.waitFor(async () => JSON.stringify(await texts(app, '.drawing-name')) === '["Alpha","Old"]', { what: 'the folder listing' });

    // Open Old once so it is a recent drawing, then back to the start tab.
    await click(app, '.drawing-item[data-path$="/Old.quillmark"]');
    await app.waitFor(async () => (await activePath(app)) === join(folder, 'Old.quillmark'), { what: 'Old to open' });
    await app.key('ctrl+w');
    await app.waitFor(() => app.execute("return !document.querySelector('.start-screen').hidden"), { what: 'the start tab' });

    // A subfolder from the sidebar's folder menu.
    await app.key('ctrl+backslash');
    await click(app, `.tree-folder[data-path="${folder}"] > .tree-row`, 3);
    await chooseMenuItem(app, 2);
    await answerName(app, 'Plans');
    await app.waitFor(() => existsSync(join(folder, 'Plans')), { what: 'the subfolder on disk' });

    // Into it on the start screen, and a drawing there with "New Here".
    await app.key('Escape');
    await click(app, '.start-root');
    await click(app, '.folder-chip');
    await app.waitFor(async () => (await texts(app, '.start-section-title'))[0] === 'Plans', { what: 'the subfolder' });
    await click(app, '.folder-action');
    await answerName(app, 'Roadmap');
    const roadmap = join(folder, 'Plans', 'Roadmap.quillmark');
    await app.waitFor(async () => (await activePath(app)) === roadmap, { what: 'the new drawing to open' });
    assert.ok(existsSync(roadmap));

    // Star it on the start screen.
    await app.key('ctrl+shift+w');
    await click(app, '[data-section="recent"]');
    await app.execute('document.querySelectorAll(".item-star").forEach((b) => { b.style.opacity = "1"; })');
    await click(app, `.drawing-item[data-path="${roadmap}"] .item-star`);
    await app.waitFor(async () => JSON.stringify(await stored(app, 'starred-drawings')) === JSON.stringify([roadmap]), { what: 'the star' });

    // Rename it from the sidebar; recent, starred and its tab follow.
    await app.key('ctrl+backslash');
    await click(app, `.tree-folder[data-path="${join(folder, 'Plans')}"] > .tree-row`);
    await click(app, `.file-row[data-path="${roadmap}"]`, 3);
    await chooseMenuItem(app, 2);
    await answerName(app, 'Q3 Roadmap');
    const renamed = join(folder, 'Plans', 'Q3 Roadmap.quillmark');
    await app.waitFor(() => existsSync(renamed), { what: 'the renamed file' });
    assert.ok(!existsSync(roadmap));
    await app.waitFor(async () => (await message(app)) === 'Renamed to “Q3 Roadmap”', { what: 'the rename message' });
    assert.deepEqual(await stored(app, 'starred-drawings'), [renamed]);
    assert.equal((await stored(app, 'recent-drawings'))[0].path, renamed);
    assert.equal(await app.execute('return window.__quillmarkEditor.shell.tabs.findByPath(arguments[0])?.name', [renamed]), 'Q3 Roadmap.quillmark');

    // Close it, then find it with Mod+K by part of its name and open it with Enter.
    await app.key('Escape');
    await click(app, `.tab[title="${renamed}"] .tab-close`);
    await app.waitFor(() => app.execute('return !window.__quillmarkEditor.shell.tabs.findByPath(arguments[0])', [renamed]), { what: 'its tab to close' });
    await app.key('ctrl+k');
    await centre(app, '.search-input');
    await type('q3 ro');
    await app.waitFor(async () => (await texts(app, '.search-title'))[0] === 'Q3 Roadmap', { what: 'the search result' });
    assert.equal((await texts(app, '.search-detail'))[0], `${basename(folder)}/Plans`);
    await app.key('Return');
    await app.waitFor(async () => (await activePath(app)) === renamed, { what: 'the found drawing to open' });

    // A recent drawing deleted on disk leaves the list with the message.
    rmSync(join(folder, 'Old.quillmark'));
    await app.key('ctrl+shift+w');
    await click(app, '[data-section="recent"]');
    await click(app, '.drawing-item[data-path$="/Old.quillmark"]');
    await app.waitFor(async () => (await message(app)) === 'The drawing could not be opened and was removed from the list.', { what: 'the missing-file message' });
    assert.ok(!(await stored(app, 'recent-drawings')).some((entry) => entry.path.endsWith('/Old.quillmark')));
    assert.deepEqual(await texts(app, '.drawing-item[data-path$="/Old.quillmark"]'), []);
  });
});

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
    await chooseMenuItem(app, 1);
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
    await app.waitFor(async () => (await texts(app, '.start-section-title'))[0] === 'Starred', { what: 'the starred section' });
  });
});

test('the start screen in cards and list, light and dark, in Arabic, and the sidebar (screenshots)', async (t) => {
  const folder = realpathSync(tempFolder('quillmark-library-shots-'));
  const papers = ['grid', 'paper', 'slate', 'blueprint', 'kraft', 'white'];
  const names = ['Roadmap', 'Team retro', 'System sketch', 'Blueprint talk', 'Moodboard', 'Notes'];
  mkdirSync(join(folder, 'Archive'));
  mkdirSync(join(folder, 'Clients'));
  names.forEach((name, i) => {
    const doc = JSON.parse(drawingText(3 + i));
    writeFileSync(join(folder, `${name}.quillmark`), JSON.stringify({ ...doc, background: papers[i] }));
  });
  const appdata = appdataWith(blankStartSettings({ launchMode: 'launcher' }));
  writeFileSync(join(appdata, 'app.quillmark.desktop', 'projects.json'), JSON.stringify([{ id: 'default', name: 'w', roots: [folder] }]));

  await withApp(t, { appdata }, async (app) => {
    // Opening each drawing makes it recent with its paper and a thumbnail.
    for (const name of names) {
      await app.execute('return window.__quillmarkEditor.library.library.open(arguments[0])', [join(folder, `${name}.quillmark`)]);
    }
    await app.execute('return window.__quillmarkEditor.library.library.toggleStar(arguments[0])', [join(folder, 'Roadmap.quillmark')]);
    await app.key('ctrl+shift+w');
    await app.waitFor(async () => (await app.execute('return document.querySelectorAll(".drawing-item img").length')) === names.length, { what: 'thumbnails' });
    const settings = blankStartSettings({ launchMode: 'launcher' });
    await app.screenshot('library-cards-light');
    await app.invoke('save_settings', { settings: { ...settings, launcherView: 'list' } });
    await app.waitFor(() => app.execute('return document.querySelector(".start-content").dataset.layout === "list"'), { what: 'the list layout' });
    await app.screenshot('library-list-light');
    await app.invoke('save_settings', { settings: { ...settings, appearance: 'dark' } });
    await app.waitFor(() => app.execute('return document.documentElement.dataset.appearance === "dark"'), { what: 'dark' });
    await click(app, '.start-root');
    await app.waitFor(async () => (await texts(app, '.folder-chip')).length === 2, { what: 'the folder view' });
    await app.screenshot('library-folder-dark');
    await click(app, '[data-section="recent"]');
    await app.screenshot('library-cards-dark');
    await app.invoke('save_settings', { settings: { ...settings, language: 'ar' } });
    await app.waitFor(() => app.execute('return document.documentElement.dir === "rtl"'), { what: 'Arabic' });
    await sleepFor(400);
    await app.screenshot('library-arabic');
    await app.invoke('save_settings', { settings });
    await app.waitFor(() => app.execute('return document.documentElement.dir === "ltr"'), { what: 'English' });
    await app.execute('return window.__quillmarkEditor.library.library.open(arguments[0])', [join(folder, 'Roadmap.quillmark')]);
    await app.key('ctrl+backslash');
    await app.waitFor(async () => (await texts(app, '.file-row')).length === names.length, { what: 'the sidebar tree' });
    await app.screenshot('library-sidebar');
    await app.key('Escape');
    await app.key('ctrl+k');
    await centre(app, '.search-input');
    await type('o');
    await app.waitFor(async () => (await texts(app, '.search-title')).length > 3, { what: 'search results' });
    await app.screenshot('library-search');
  });
});

function sleepFor(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
