// The editor's document lifecycle in the running application: real keys and
// wheel input, scripted native dialogs, real files in a temporary folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { withAppDiscarding as withApp, sleep, tempFolder } from './lib/app.mjs';

const run = promisify(execFile);
const APP_ID = 'app.quillmark.desktop';
// The main window's title names the drawing: "Untitled — Quillmark".
const TITLE = '.* — Quillmark';

// A test that ends with dirty drawings destroys the window as the page does after
// the user chose to discard them (`withAppDiscarding`).

/** An application data folder whose settings speak English and start on a blank drawing. */
function appdataWith(settings = {}) {
  const appdata = tempFolder();
  mkdirSync(join(appdata, APP_ID), { recursive: true });
  writeFileSync(join(appdata, APP_ID, 'settings.json'), JSON.stringify({
    launchMode: 'blank', appearance: 'light', chromeTheme: 'dark', language: 'en',
    defaultBackground: 'paper', showRulers: false, defaultStrokeWidth: 5, autoSave: true,
    launcherView: 'cards', maxOpenTabs: 20, ...settings,
  }, null, 2));
  return appdata;
}

function drawingText(version = 4, objects = 1) {
  const records = Array.from({ length: objects }, (_, i) => ({
    type: 'Rect', version: '7.4.0', left: 60 + 50 * i, top: 80, width: 40, height: 40, fill: '#9bc', driftpadId: `r${i}`,
  }));
  return JSON.stringify({ version, json: { version: '7.4.0', objects: records }, background: 'paper' });
}

/** What the page shows: tab names, the active tab, status text, badge, message strip. */
function pageState(app) {
  return app.execute(`
    const q = (s) => document.querySelector(s);
    const shown = (e) => (e && !e.hidden ? e.textContent : null);
    const { shell } = window.__quillmarkEditor;
    return {
      tabs: [...document.querySelectorAll('.tab .tab-label')].map((e) => e.textContent),
      dirty: shell.tabs.tabs.filter((t) => t.revision !== t.savedRevision).map((t) => t.name),
      active: shell.tabs.active && { name: shell.tabs.active.name, path: shell.tabs.active.path },
      status: q('.document-status').textContent,
      badge: shown(q('.status-badge')),
      message: shown(q('.message-strip')),
      dialog: shown(q('.unsaved-dialog h2')),
    };`);
}

/** Marks the time of every change the page counts, for the autosave check. */
function watchChanges(app) {
  return app.execute(`
    const { shell } = window.__quillmarkEditor;
    shell.engine.onChange(() => { window.__lastChange = performance.timeOrigin + performance.now(); });`);
}

/** A pan with the real wheel over the paper: a change like any other. */
async function pan(app) {
  await app.pointer([{ move: [500, 380] }, { wheel: 'down', repeat: 2 }], TITLE);
}

/**
 * A real click at a point of the page. The pointer is moved there once and
 * the page reports where it arrived, so the click corrects for the window
 * frame however the window manager drew it.
 */
async function clickAt(app, x, y) {
  await app.execute(`window.__e2ePointer = null;
    if (!window.__e2eTracking) {
      window.__e2eTracking = true;
      document.addEventListener('pointermove', (e) => { window.__e2ePointer = [e.clientX, e.clientY]; }, true);
    }`);
  await app.pointer([{ move: [x - 3, y - 3], pause: 50 }, { move: [x, y], pause: 150 }], TITLE);
  const arrived = await app.waitFor(() => app.execute('return window.__e2ePointer'), { what: 'the pointer in the page' });
  await app.pointer([{ move: [2 * x - arrived[0], 2 * y - arrived[1]] }, { click: 1, pause: 150 }], TITLE);
}

/** Gives the window the keyboard with a real click on the empty part of the tab bar. */
async function focusPage(app) {
  await app.activate(TITLE);
  const [x, y] = await app.execute(`
    const r = document.querySelector('.topbar-spacer').getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
  await clickAt(app, x, y);
}

/** A real click on the tab at that index of the strip. */
async function clickTab(app, index) {
  const [x, y] = await app.execute(`
    const r = document.querySelectorAll('.tab')[arguments[0]].getBoundingClientRect();
    return [Math.round(r.left + 20), Math.round(r.top + r.height / 2)];`, [index]);
  await clickAt(app, x, y);
}

/** Every process below the given one (the application and its web processes). */
async function descendants(pid) {
  const { stdout } = await run('ps', ['-e', '-o', 'pid=,ppid=']);
  const children = new Map();
  for (const line of stdout.split('\n')) {
    const [child, parent] = line.trim().split(/\s+/).map(Number);
    if (child) children.set(parent, [...(children.get(parent) ?? []), child]);
  }
  const found = [];
  const walk = (id) => { for (const child of children.get(id) ?? []) { found.push(child); walk(child); } };
  walk(pid);
  return found;
}

async function waitState(app, check, what, timeout = undefined) {
  return app.waitFor(async () => {
    const state = await pageState(app);
    return check(state) ? state : false;
  }, { what, timeout });
}

test('autosave after the last change, the conflict block, Save Copy, and Mod+S on a clean drawing', async (t) => {
  const folder = tempFolder('quillmark-drawings-');
  const study = join(folder, 'study.quillmark');
  await withApp(t, { appdata: appdataWith() }, async (app) => {
    await waitState(app, (s) => s.tabs.join() === 'Untitled', 'an untitled drawing');
    await focusPage(app);

    // First save asks where to put the drawing.
    app.scriptDialogs(study);
    await app.key('ctrl+s');
    await app.waitFor(() => existsSync(study), { what: 'the first save' });
    const shown = app.dialogLog().at(-1);
    assert.deepEqual([shown.kind, shown.suggestedName], ['save', 'Untitled.quillmark']);
    await waitState(app, (s) => s.status === 'Saved to disk' && s.tabs.join() === 'study', 'the bound tab');

    // Mod+S on a clean bound drawing writes nothing.
    const before = statSync(study).mtimeMs;
    const text = readFileSync(study, 'utf8');
    await sleep(50);
    await app.key('ctrl+s');
    await sleep(600);
    assert.equal(statSync(study).mtimeMs, before);
    assert.equal(readFileSync(study, 'utf8'), text);
    assert.equal((await pageState(app)).status, 'Saved to disk');

    // A pan is a change; the file is written 400 ms after the last one.
    await watchChanges(app);
    await pan(app);
    await app.waitFor(() => readFileSync(study, 'utf8') !== text, { what: 'the autosave' });
    const lastChange = await app.execute('return window.__lastChange');
    assert.ok(statSync(study).mtimeMs - lastChange >= 400 - 5, `written ${statSync(study).mtimeMs - lastChange} ms after the last change`);
    const saved = JSON.parse(readFileSync(study, 'utf8'));
    assert.equal(saved.version, 4);
    assert.notEqual(saved.viewport.y, 0);
    await waitState(app, (s) => s.status === 'Saved to disk' && s.dirty.length === 0, 'clean after the autosave');

    // Another program changes the file: the next save fails and later edits leave it alone.
    const theirs = drawingText(4, 3);
    writeFileSync(study, theirs);
    await pan(app);
    const failed = await waitState(app, (s) => s.badge === 'Save failed', 'the save-failed badge');
    assert.equal(failed.message, '磁盘版本已更改，请另存副本');
    assert.equal(failed.status, 'Could not save to disk. You can save a copy.');
    await app.screenshot('editor-lifecycle-conflict');
    await pan(app);
    await sleep(1200);
    assert.equal(readFileSync(study, 'utf8'), theirs);
    const draft = JSON.parse(readFileSync(join(app.appdata, APP_ID, 'current-draft.json'), 'utf8'));
    assert.equal(draft.name, 'study.quillmark');

    // Save Copy… binds a new file and autosaving resumes there.
    const copy = join(folder, 'study copy.quillmark');
    app.scriptDialogs(copy);
    await app.key('ctrl+shift+s');
    await app.waitFor(() => existsSync(copy), { what: 'the copy' });
    const bound = await waitState(app, (s) => s.badge === null && s.active?.name === 'study copy.quillmark', 'the copy bound');
    assert.equal(bound.status, 'Saved to disk');
    const copyText = readFileSync(copy, 'utf8');
    await pan(app);
    await app.waitFor(() => readFileSync(copy, 'utf8') !== copyText, { what: 'autosave into the copy' });
    assert.equal(readFileSync(study, 'utf8'), theirs);
    await app.waitFor(() => !existsSync(join(app.appdata, APP_ID, 'current-draft.json')), { what: 'the draft cleared after a clean save' });
  });
});

test('quitting with three dirty drawings asks once; Save All stops at a cancelled dialog', async (t) => {
  const folder = tempFolder('quillmark-drawings-');
  await withApp(t, { appdata: appdataWith() }, async (app) => {
    await waitState(app, (s) => s.tabs.length === 1, 'the first tab');
    await focusPage(app);
    await app.key('ctrl+t');
    await app.key('ctrl+t');
    await waitState(app, (s) => s.tabs.length === 3, 'three tabs');
    for (const index of [0, 1, 2]) {
      await clickTab(app, index);
      await waitState(app, (s) => s.active !== null, 'the tab');
      await pan(app);
    }
    await waitState(app, (s) => s.dirty.length === 3, 'three dirty drawings');

    const first = join(folder, 'first.quillmark');
    app.scriptDialogs(first, null);
    await app.key('ctrl+q');
    const asking = await waitState(app, (s) => s.dialog !== null, 'the unsaved-changes dialog');
    assert.equal(asking.dialog, '3 drawings have unsaved changes');
    await app.screenshot('editor-lifecycle-quit-dialog');
    await app.key('Return');
    // The second save dialog follows the first save's completion, so "two dirty and no
    // dialog" also holds for a moment between the two saves.
    const saves = () => app.dialogLog().filter((d) => d.kind === 'save').length;
    const stopped = await waitState(app, (s) => s.dialog === null && s.dirty.length === 2 && saves() === 2, 'Save All to stop');
    assert.ok(existsSync(first));
    assert.equal(stopped.tabs.length, 3, 'the application keeps running');
    assert.equal(saves(), 2);
  });
});

test('an unbound drawing survives a killed process as a recovered draft', async (t) => {
  const appdata = appdataWith();
  await withApp(t, { appdata }, async (app) => {
    await app.activate(TITLE);
    await waitState(app, (s) => s.tabs.join() === 'Untitled', 'an untitled drawing');
    await pan(app);
    await waitState(app, (s) => s.status === 'Draft recovered', 'the draft written by the autosave');
    assert.ok(existsSync(join(appdata, APP_ID, 'current-draft.json')));
    // The crash: the application and its web processes die at once.
    for (const pid of await descendants(app.driver.pid)) process.kill(pid, 'SIGKILL');
  });
  await withApp(t, { appdata }, async (app) => {
    const state = await waitState(app, (s) => s.tabs.length === 1, 'the recovered tab');
    assert.deepEqual(state.tabs, ['Untitled']);
    assert.deepEqual(state.dirty, ['Untitled']);
    assert.equal(state.status, 'Draft recovered. You can save a copy.');
    assert.equal(state.badge, 'Draft recovered');
    assert.equal(state.active.path, null);
    await app.screenshot('editor-lifecycle-recovered');
  });
});

test('a version 3 drawing opens unbound; the tab limit and pristine reuse', async (t) => {
  const folder = tempFolder('quillmark-drawings-');
  const old = join(folder, 'old.quillmark');
  const a = join(folder, 'a.quillmark');
  const b = join(folder, 'b.quillmark');
  writeFileSync(old, drawingText(3));
  writeFileSync(a, drawingText(4));
  writeFileSync(b, drawingText(4));
  await withApp(t, { appdata: appdataWith({ maxOpenTabs: 2 }) }, async (app) => {
    await waitState(app, (s) => s.tabs.join() === 'Untitled', 'a pristine drawing');
    await focusPage(app);
    app.scriptDialogs(old);
    await app.key('ctrl+o');
    const opened = await waitState(app, (s) => s.tabs.join() === 'old', 'the old drawing in the pristine tab');
    assert.equal(opened.active.path, null, 'a version 3 file opens as an unbound copy');
    assert.equal(opened.status, 'Local draft');

    app.scriptDialogs(a);
    await app.key('ctrl+o');
    await waitState(app, (s) => s.tabs.join() === 'old,a' && s.active.path !== null, 'a second tab, bound');

    app.scriptDialogs(b);
    await app.key('ctrl+o');
    const limited = await waitState(app, (s) => s.message !== null, 'the limit message');
    assert.equal(limited.message, 'Open tab limit reached (2). Close a tab or raise the limit in Settings → General.');
    assert.deepEqual(limited.tabs, ['old', 'a']);

    // Opening a file that is already open activates its tab.
    await clickTab(app, 0);
    await waitState(app, (s) => s.active?.name === 'old.quillmark', 'the first tab');
    app.scriptDialogs(a);
    await app.key('ctrl+o');
    const again = await waitState(app, (s) => s.active?.name === 'a.quillmark', 'the open tab activated');
    assert.deepEqual(again.tabs, ['old', 'a']);
    await app.screenshot('editor-lifecycle-tabs');
  });
});

/** The active drawing as the editor would save it (objects only), and the tab it belongs to. */
function activeDrawing(app) {
  return app.execute(`
    const { shell } = window.__quillmarkEditor;
    const tab = shell.tabs.active;
    return {
      objects: JSON.stringify(shell.engine.serializeCanvas().objects),
      count: shell.engine.canvas.getObjects().length,
      undo: shell.engine.undoDepth,
      tab: tab && { id: tab.id, name: tab.name, path: tab.path, stamp: tab.stamp },
      tabs: shell.tabs.tabs.length,
    };`);
}

test('malformed drawings opened with Ctrl+O leave the open drawing and its tab alone; large text opens whole; the editor keeps working', async (t) => {
  const folder = tempFolder('quillmark-drawings-');
  const saved = join(folder, 'saved.quillmark');
  const valid = join(folder, 'valid.quillmark');
  writeFileSync(saved, drawingText(4, 3));
  writeFileSync(valid, drawingText(4, 2));
  const doc = (objects, canvas = {}) => JSON.stringify({ version: 4, json: { version: '7.4.0', objects, ...canvas }, background: 'paper' });
  const rect = { type: 'Rect', left: 10, top: 10, width: 40, height: 40, fill: '#9bc' };
  const words = (length) => 'lorem ipsum dolor sit amet '.repeat(Math.ceil(length / 27)).slice(0, length);
  const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
  const bad = [
    ['null-left', doc([{ ...rect, left: null }]), 'Error: Incomplete drawing'],
    ['pattern', doc([{ type: 'Pattern', source: PNG, repeat: 'repeat' }, rect]), 'Error: Incomplete drawing'],
    ['canvas-clip', doc([rect], { clipPath: { type: 'Foo' } }), 'Error: Incomplete drawing'],
    ['object-clip', doc([{ ...rect, clipPath: { type: 'Foo' } }]), 'Error: Incomplete drawing'],
    ['oversized-text', doc([{ type: 'IText', text: words(1_048_577) }]), 'Error: Document too large'],
  ].map(([name, text, message]) => {
    const path = join(folder, `${name}.quillmark`);
    writeFileSync(path, text);
    return { name, path, message };
  });
  const large = [
    ['text-boxes', Array.from({ length: 9_000 }, (_, i) => ({ type: 'Textbox', left: (i % 50) * 320, top: Math.floor(i / 50) * 400, width: 300, text: words(1_500) }))],
    ['megabyte-text', [{ type: 'Textbox', width: 300, text: words(1_000_000) }]],
    ['many-lines', [{ type: 'IText', text: 'line\n'.repeat(100_000) }]],
  ].map(([name, objects]) => {
    const path = join(folder, `${name}.quillmark`);
    writeFileSync(path, doc(objects));
    return { name, path, objects: objects.length, characters: objects.reduce((n, o) => n + o.text.length, 0) };
  });

  await withApp(t, { appdata: appdataWith() }, async (app) => {
    await waitState(app, (s) => s.tabs.join() === 'Untitled', 'a pristine drawing');
    await app.activate(TITLE);
    app.scriptDialogs(saved);
    await app.key('ctrl+o');
    await waitState(app, (s) => s.tabs.join() === 'saved' && s.active?.path === saved, 'the saved drawing, bound');
    const before = await activeDrawing(app);
    assert.equal(before.count, 3);

    for (const { name, path, message } of bad) {
      // Each file's own message, not the one before it still showing.
      await app.execute('window.__quillmarkEditor.shell.messages.hide()');
      app.scriptDialogs(path);
      const started = Date.now();
      await app.key('ctrl+o');
      const state = await waitState(app, (s) => s.message !== null && s.message.startsWith('Error:'), `the message for ${name}`);
      console.log(`${name}: "${state.message}" after ${Date.now() - started} ms`);
      assert.equal(state.message, message, name);
      assert.deepEqual(await activeDrawing(app), before, `${name} left the open drawing and its tab alone`);
    }

    // Large text opens whole, each in a tab of its own.
    for (const { name, path, objects, characters } of large) {
      await app.execute('window.__quillmarkEditor.shell.messages.hide()');
      app.scriptDialogs(path);
      const started = Date.now();
      await app.key('ctrl+o');
      const state = await waitState(app, (s) => s.active?.path === path || s.message !== null, `${name} opened`, 150_000);
      console.log(`${name}: opened after ${Date.now() - started} ms`);
      assert.equal(state.message, null, name);
      const shown = await app.execute(`const all = window.__quillmarkEditor.shell.engine.canvas.getObjects();
        return [all.length, all.reduce((n, o) => n + o.text.length, 0)];`);
      assert.deepEqual(shown, [objects, characters], `${name} shows all of its text`);
    }

    await app.execute('window.__quillmarkEditor.shell.messages.hide()');
    app.scriptDialogs(valid);
    await app.key('ctrl+o');
    const opened = await waitState(app, (s) => s.tabs.join() === 'saved,text-boxes,megabyte-text,many-lines,valid' && s.active?.path === valid,
      'the valid drawing in a new tab');
    assert.equal(opened.message, null);
    assert.equal((await activeDrawing(app)).count, 2);
    await clickTab(app, 0);
    await waitState(app, (s) => s.active?.path === saved, 'the first tab again');
    const back = await activeDrawing(app);
    assert.equal(back.objects, before.objects);
    assert.deepEqual(back.tab, before.tab);
    await app.screenshot('malformed-drawings');
  });
});
