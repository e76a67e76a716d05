import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { closeSync, openSync, readFileSync, readSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { withApp, sleep, appdataWith, blankStartSettings, repoRoot, artifacts } from './lib/app.mjs';

// A public show through a relay on loopback, the application pointed at it by its
// settings file: Debian's Chromium joins with the invitation on the relay's own
// viewer page, sees the drawing, follows pen strokes drawn with the real pointer,
// and its comment reaches the editor. The relay's log and memory never hold the
// scene's text.

const require = createRequire(join(repoRoot, 'pages', 'package.json'));
const { chromium } = require('playwright-core');

const relayBinary = process.env.QUILLMARK_RELAY_BINARY ?? join(repoRoot, 'build', 'relay', 'quillmark-relay');
const MARKER = `PLAINTEXT-MARKER-${Math.random().toString(36).slice(2, 10)}`;

const async = (body) => `return (async () => { ${body} })();`;

/** Starts the relay on a free loopback port; answers its port, process and log lines. */
function startRelay() {
  const child = spawn(relayBinary, ['--bind', '127.0.0.1', '--port', '0', '--web-root', join(repoRoot, 'pages', 'dist-live')],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  const log = [];
  return new Promise((resolve, reject) => {
    let pending = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`the relay exited with ${code}: ${log.join('\n')}`)));
    child.stderr.setEncoding('utf8').on('data', (text) => {
      pending += text;
      const lines = pending.split('\n');
      pending = lines.pop();
      for (const line of lines) {
        log.push(line);
        const port = /"event":"listening".*"port":(\d+)/.exec(line)?.[1];
        if (port) resolve({ port: Number(port), child, log });
      }
    });
  });
}

/** Every readable, private or anonymous mapping of a running process, searched for `needles`. */
function memoryHolds(pid, needles) {
  const found = new Set();
  const maps = readFileSync(`/proc/${pid}/maps`, 'utf8').trim().split('\n');
  const mem = openSync(`/proc/${pid}/mem`, 'r');
  const keep = Math.max(...needles.map((n) => n.length));
  try {
    for (const line of maps) {
      const [range, perms, , , , path = ''] = line.split(/\s+/);
      if (!perms.startsWith('r') || path.startsWith('/') || path === '[vvar]' || path === '[vsyscall]') continue;
      const [start, end] = range.split('-').map((hex) => parseInt(hex, 16));
      let tail = '';
      for (let at = start; at < end; at += 1 << 20) {
        const buffer = Buffer.alloc(Math.min(1 << 20, end - at));
        let read = 0;
        try {
          read = readSync(mem, buffer, 0, buffer.length, at);
        } catch {
          break;
        }
        const text = tail + buffer.subarray(0, read).toString('latin1');
        for (const needle of needles) if (text.includes(needle)) found.add(needle);
        tail = text.slice(-keep);
      }
    }
  } finally {
    closeSync(mem);
  }
  return found;
}

async function until(check, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await check().catch((e) => e);
    if (last && !(last instanceof Error)) return last;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

test('a public show through a loopback relay: the viewer joins, follows real pen strokes, comments; the relay never holds the scene', async (t) => {
  const relay = await startRelay();
  t.after(() => { relay.child.removeAllListeners('exit'); relay.child.kill('SIGTERM'); });
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
  });
  t.after(() => browser.close());

  const relayAddress = `http://127.0.0.1:${relay.port}`;
  const appdata = appdataWith(blankStartSettings({ relayAddress: `${relayAddress}/` }));
  await withApp(t, { appdata }, async (app) => {
    await app.waitFor(() => app.execute('return !!window.__quillmarkPresentation'), { what: 'the editor' });
    const title = await app.execute('return document.title');
    await app.execute(async(`
      const engine = window.__quillmarkEngine;
      await engine.replaceDocument({ version: 4, viewport: { zoom: 1, x: 0, y: 0 }, background: 'paper', json: { version: '7.4.0', objects: [
        { type: 'Textbox', left: 120, top: 120, width: 420, text: ${JSON.stringify(MARKER)}, fontSize: 28, fill: '#202020',
          driftpadId: crypto.randomUUID(), driftpadKind: 'text' },
      ] } });
      return true;`));

    const status = await app.execute(async('return await window.__quillmarkPresentation.start("public");'));
    assert.equal(status.mode, 'public');
    const invitation = status.invitation;
    assert.match(invitation, new RegExp(`^${relayAddress}/live/#[A-Za-z0-9]{4}-[A-Za-z0-9]+$`), 'the link names the configured relay');

    const page = await (await browser.newContext({ viewport: { width: 1000, height: 700 } })).newPage();
    const viewer = (body, arg) => page.evaluate(body, arg);
    await page.goto(invitation);
    const objectsOnViewer = () => viewer(() => window.__quillmarkLive.stage.scene.getObjects().map((o) => ({ type: o.type, text: o.text ?? null })));
    await until(async () => (await objectsOnViewer()).some((o) => o.text === MARKER), 'the viewer to show the drawing');
    await until(() => viewer(() => document.querySelector('#center-msg').hidden && !document.querySelector('#comment-bar').hidden),
      'the viewer page to settle');
    await until(() => app.execute('return document.querySelector("#live-status").textContent.includes("1")'), 'the editor to count the viewer');

    // Pen strokes with the real pointer reach the viewer as patches.
    await app.execute('window.__quillmarkEngine.setTool("pen"); return true;');
    for (const y of [320, 400]) {
      const stroke = Array.from({ length: 21 }, (_, i) => ({ move: [200 + i * 15, y + Math.round(Math.sin(i / 3) * 20)], pause: 10 }));
      await app.pointer([stroke[0], { down: 1, pause: 30 }, ...stroke.slice(1), { up: 1, pause: 100 }], title);
    }
    assert.equal(await app.execute('return window.__quillmarkEngine.canvas.getObjects().length'), 3, 'two strokes drawn');
    await until(async () => (await objectsOnViewer()).length === 3, 'the strokes on the viewer');
    await page.screenshot({ path: join(artifacts, 'public-show-viewer.png') });

    // A comment from the viewer is listed in the editor.
    await page.fill('#comment-name', 'Ana');
    await page.fill('#comment-text', 'Can you zoom in?');
    await page.click('#comment-bar button[type=submit]');
    await app.waitFor(() => app.execute('return document.querySelector("#comment-list").textContent.includes("Can you zoom in?")'),
      { what: 'the comment in the editor' });

    // Nothing of the scene in the relay: its log, and its memory while the room still lives
    // (the room code is there, which shows the search reads the relay's heap).
    const code = invitation.split('#')[1].replace('-', '');
    const found = memoryHolds(relay.child.pid, [MARKER, code]);
    assert.ok(found.has(code), 'the memory search finds the room code');
    assert.equal(found.has(MARKER), false, 'the scene text is not in the relay memory');
    assert.ok(relay.log.length > 3 && !relay.log.join('\n').includes(MARKER), 'the scene text is not in the relay log');

    await app.execute(async('await window.__quillmarkPresentation.stop(); return true;'));
    await until(() => viewer(() => document.querySelector('#center-msg').dataset.tone === 'error'), 'the viewer to learn the show ended');
  });
});
