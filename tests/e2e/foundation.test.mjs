import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { App, withApp, launch, sleep, tempFolder } from './lib/app.mjs';

const APP_ID = 'app.quillmark.desktop';

const DEFAULTS = {
  launchMode: 'launcher', appearance: 'light', chromeTheme: 'dark', language: 'auto',
  defaultBackground: 'paper', showRulers: false, defaultStrokeWidth: 5, autoSave: true,
  launcherView: 'cards', maxOpenTabs: 20, relayAddress: 'https://relay.quillmark.app',
};

test('the page channel: settings from every window, caller policy, argument and name errors', async (t) => {
  await withApp(t, {}, async (app) => {
    const main = await app.currentHandle();
    const settingsFile = join(app.appdata, APP_ID, 'settings.json');

    assert.deepEqual(await app.invoke('get_settings'), { ok: true, value: DEFAULTS });
    assert.equal(existsSync(settingsFile), false, 'reading never writes settings.json');
    await app.recordEvents();

    // The audience window comes from a local show.
    const show = await app.invoke('start_show', { network: false, screen: null });
    assert.equal(show.ok, true, JSON.stringify(show));
    const audience = await app.switchToPage('audience.html');
    await app.waitFor(() => app.execute('return document.documentElement.dataset.booted === "true"'));
    assert.deepEqual(await app.invoke('get_settings'), { ok: true, value: DEFAULTS });
    await app.recordEvents();

    await app.switchTo(main);
    assert.deepEqual(await app.invoke('open_settings'), { ok: true, value: null });
    await app.switchToPage('settings.html');
    await app.waitFor(() => app.execute('return document.documentElement.dataset.booted === "true"'));
    assert.deepEqual(await app.invoke('get_settings'), { ok: true, value: DEFAULTS });

    const saved = await app.invoke('save_settings', {
      settings: { ...DEFAULTS, defaultStrokeWidth: 0, language: 'zh-CN', defaultBackground: 'Grid' },
    });
    const stored = { ...DEFAULTS, defaultStrokeWidth: 1, language: 'auto', defaultBackground: 'paper' };
    assert.deepEqual(saved, { ok: true, value: stored });
    assert.deepEqual(JSON.parse(readFileSync(settingsFile, 'utf8')), stored);
    const capped = await app.invoke('save_settings', { settings: { ...DEFAULTS, defaultStrokeWidth: 500 } });
    assert.equal(capped.value.defaultStrokeWidth, 80);

    assert.deepEqual(await app.invoke('open_file', { path: null }), { ok: false, error: '此窗口只支持观看' });
    assert.equal(app.dialogLog().length, 0, 'no dialog for a refused caller');
    for (const url of ['ftp://x', 'HTTP://x']) {
      assert.deepEqual(await app.invoke('open_external_url', { url }), { ok: false, error: '仅支持打开 http/https 链接' });
    }
    const unknown = await app.invoke('no_such_command', {});
    assert.equal(unknown.ok, false);
    assert.match(unknown.error, /no_such_command/);
    const missing = await app.invoke('create_subfolder', { dir: '/tmp', name: 'x' });
    assert.equal(missing.ok, false);
    assert.match(missing.error, /dirPath/);

    for (const handle of [main, audience]) {
      await app.switchTo(handle);
      await app.waitFor(async () => (await app.events()).some((e) => e.event === 'settings-changed'), { what: 'settings-changed' });
      const changed = (await app.events()).filter((e) => e.event === 'settings-changed');
      assert.deepEqual(changed[0].payload, stored);
    }
    await app.switchTo(main);
    await app.screenshot('foundation-editor');
  });
});

test('F11 toggles full screen in the host; Ctrl+W in the settings window closes only it', async (t) => {
  await withApp(t, {}, async (app) => {
    const main = await app.currentHandle();
    await app.recordEvents();
    await app.activate();
    const before = await app.execute('return window.innerHeight');
    await app.key('F11');
    await app.waitFor(async () => (await app.execute('return window.innerHeight')) > before, { what: 'full screen' });
    await app.key('F11');
    await app.waitFor(async () => (await app.execute('return window.innerHeight')) === before, { what: 'windowed again' });

    await app.invoke('open_settings');
    await app.waitFor(async () => (await app.windowHandles()).length === 2, { what: 'the settings window' });
    await app.waitFor(async () => (await app.xWindows('Quillmark 设置')).length === 1, { what: 'the settings X window' });
    await sleep(500);
    await app.activate('Quillmark 设置');
    await app.key('ctrl+w');
    await app.waitFor(async () => (await app.windowHandles()).length === 1, { what: 'settings to close' });
    await app.switchTo(main);
    const menuEvents = (await app.events()).filter((e) => e.event === 'file-menu');
    assert.deepEqual(menuEvents, [], 'neither F11 nor the settings Ctrl+W reaches the editor');
  });
});

test('run modes: --mcp anywhere opens no window; --MCP opens the editor', async () => {
  const mcp = launch(['x', '--mcp']);
  mcp.child.stdin.end();
  const result = await mcp.exited;
  assert.equal(result.code, 0, mcp.output.stderr);

  const windowed = launch(['--MCP']);
  try {
    const deadline = Date.now() + 20000;
    let found = false;
    while (!found && Date.now() < deadline) {
      const { execFileSync } = await import('node:child_process');
      try {
        found = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '(^| — )Quillmark$']).toString().trim().length > 0;
      } catch {}
      await sleep(200);
    }
    assert.ok(found, 'the main window opens for --MCP');
  } finally {
    windowed.child.kill('SIGTERM');
    await windowed.exited;
  }
});

test('a second launch hands its arguments and folder to the first instance', async (t) => {
  await withApp(t, { singleInstance: true }, async (app) => {
    await app.recordEvents();
    const folder = tempFolder();
    const drawing = JSON.stringify({ version: 4, json: { version: '7.4.0', objects: [] }, background: 'paper' });
    writeFileSync(join(folder, 'second.quillmark'), drawing);
    const second = launch(['second.quillmark'], { appdata: app.appdata, cwd: folder, env: { QUILLMARK_SINGLE_INSTANCE: '1' } });
    const result = await second.exited;
    assert.equal(result.code, 0, second.output.stderr);
    assert.equal((await app.xWindows()).length, 1, 'no second main window');
    await app.waitFor(async () => (await app.events()).some((e) => e.event === 'document-open'), { what: 'document-open' });
    // The relative name was resolved in the second launch's folder (nowhere else holds the file),
    // and the editor drained the queue and opened it.
    await app.waitFor(() => app.execute(`return [...document.querySelectorAll('.tab .tab-label')].some((e) => e.textContent === 'second')`),
      { what: 'the drawing of the second launch in a tab' });
    const rest = await app.invoke('document_open_queue');
    assert.deepEqual(rest, { ok: true, value: [] });
  });
});
