import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { withApp, sleep, appdataWith, blankStartSettings, repoRoot, tempFolder, artifacts } from './lib/app.mjs';

// A LAN show watched by Debian's Chromium on loopback: the invitation opens the
// drawing, the viewer rides out a network outage and a revision gap (a resync
// from since 0), comments go both ways and fly on both sides, the end of the
// show ends the viewer, and the exported replay page plays from disk offline.

const require = createRequire(join(repoRoot, 'pages', 'package.json'));
const { chromium } = require('playwright-core');

const ENDED = '邀请无效或演示已结束';
const RETRYING = '连接中断，正在重试…';

const async = (body) => `return (async () => { ${body} })();`;

/** A red 200 × 120 rectangle and a text, fitted in the editor. */
const SETUP = async(`
  const engine = window.__quillmarkEngine;
  const objects = [
    { type: 'Rect', left: 100, top: 100, width: 200, height: 120, fill: '#e02020', stroke: '#202020', strokeWidth: 2,
      driftpadId: crypto.randomUUID(), driftpadKind: 'shape' },
    { type: 'Textbox', left: 100, top: 260, width: 240, text: 'Quarterly plan', fontSize: 24, fill: '#202020',
      driftpadId: crypto.randomUUID(), driftpadKind: 'text' },
  ];
  await engine.replaceDocument({ version: 4, json: { version: '7.4.0', objects }, viewport: { zoom: 1, x: 0, y: 0 }, background: 'paper' });
  engine.setTool('select');
  return engine.canvas.getObjects().length;`);

const MOVE_RECT = (dx) => `const o = window.__quillmarkEngine.canvas.getObjects()[0]; o.set({ left: o.left + ${dx} }); o.setCoords();
  window.__quillmarkEngine.canvas.fire('object:modified', { target: o }); return o.left;`;

async function until(check, what, timeout = 15000) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await check().catch((e) => e);
    if (last && !(last instanceof Error)) return last;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

test('a LAN viewer in Chromium: the drawing, a reconnect with a resync, comments both ways, the end, and the replay offline', async (t) => {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
  });
  t.after(() => browser.close());
  const appdata = appdataWith(blankStartSettings({ autoSave: false }));
  await withApp(t, { appdata }, async (app) => {
    await app.waitFor(() => app.execute('return !!window.__quillmarkPresentation'), { what: 'the editor' });
    assert.equal(await app.execute(SETUP), 2);
    const status = await app.execute(async('return await window.__quillmarkPresentation.start("lan");'));
    assert.equal(status.mode, 'lan');
    const invitation = status.invitation;
    assert.match(invitation, /^http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f-]{36}$/);
    await app.waitFor(() => app.execute('return !document.querySelector("#qr").hidden && !document.querySelector("#copy-invite").hidden'),
      { what: 'the QR code and the copy button' });

    // The phone-sized viewer opens the invitation and shows the drawing.
    const context = await browser.newContext({ viewport: { width: 390, height: 780 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    const page = await context.newPage();
    const sceneUrls = [];
    page.on('request', (request) => { if (request.url().includes('/scene?')) sceneUrls.push(new URL(request.url()).search); });
    let network = 'pass';
    await page.route('**/scene?*', async (route) => {
      if (network === 'down') return route.abort('connectionrefused');
      if (network !== 'gap') return route.continue();
      const response = await route.fetch();
      const body = response.status() === 200 ? await response.json() : null;
      if (!body || body[0]?.reset !== false) return route.fulfill({ response });
      // One delta lost on the way: the next one arrives a revision too far.
      network = 'pass';
      body[0].revision += 1;
      return route.fulfill({ response, json: body });
    });
    await page.goto(invitation);
    const viewer = (body) => page.evaluate(body);
    await until(() => viewer(() => window.__quillmarkViewer?.stage.scene.getObjects().length === 2 && document.querySelector('#center-msg').hidden),
      'the viewer to show the drawing');
    assert.equal(new URL(page.url()).hash, '', 'the token left the address bar');
    assert.equal(await viewer(() => document.title), 'Quillmark · 局域网演示');
    await until(() => viewer(() => document.querySelector('#badge').textContent === '1 人在线观看' && !document.querySelector('#comment-bar').hidden),
      'the badge and the comment bar');
    const token = invitation.split('#')[1];
    assert.equal(await viewer(() => sessionStorage.getItem('quillmark-lan-token')), token);
    // The rectangle is on the viewer's canvas in red.
    const pixel = await viewer(() => {
      const { stage } = window.__quillmarkViewer;
      const rect = stage.scene.getObjects()[0];
      const c = rect.getCenterPoint();
      const v = stage.scene.viewportTransform;
      const r = stage.scene.getRetinaScaling();
      const data = stage.scene.lowerCanvasEl.getContext('2d').getImageData((c.x * v[0] + v[4]) * r, (c.y * v[3] + v[5]) * r, 1, 1).data;
      return Array.from(data);
    });
    assert.ok(pixel[0] > 200 && pixel[1] < 60 && pixel[2] < 60, `red at the rectangle's centre: ${pixel}`);
    await page.screenshot({ path: join(artifacts, 'lan-viewer-phone.png') });

    // A network outage: the viewer says it is retrying, then comes back and follows a move made meanwhile.
    network = 'down';
    await until(() => viewer(() => document.querySelector('#center-msg').textContent).then((text) => text === RETRYING), 'the retry message');
    assert.equal(await viewer(() => document.querySelector('#center-msg').hidden), false);
    const movedTo = await app.execute(MOVE_RECT(40));
    network = 'pass';
    await until(() => viewer(() => document.querySelector('#center-msg').hidden), 'the viewer to reconnect');
    await until(async () => (await viewer(() => window.__quillmarkViewer.stage.scene.getObjects()[0].left)) === movedTo, 'the move made during the outage');

    // A lost delta: the next one leaves a gap, the receiver asks again from since 0 and catches up.
    network = 'gap';
    const before = sceneUrls.length;
    // The poll waiting now was let through before; the next one meets the gap.
    await until(async () => sceneUrls.length > before, 'a poll in gap mode');
    const gapped = sceneUrls.length;
    const gapMoved = await app.execute(MOVE_RECT(30));
    await until(async () => network === 'pass' && sceneUrls.slice(gapped).some((q) => q.startsWith('?since=0&')), 'a resync with since 0');
    await until(async () => (await viewer(() => window.__quillmarkViewer.stage.scene.getObjects()[0].left)) === gapMoved, 'the viewer to catch up');
    assert.equal(await viewer(() => window.__quillmarkViewer.stage.receiver.isAwaitingResync), false);

    // A comment from the viewer, markup and all, flies in the editor and on the viewer as text.
    await page.fill('#comment-name', 'Ada');
    await page.fill('#comment-text', '  <b>looks</b> good  ');
    await page.click('#comment-bar button[type=submit]');
    await until(() => viewer(() => [...document.querySelectorAll('.danmaku-item')].some((e) => e.textContent === 'Ada: <b>looks</b> good')),
      'the comment to fly on the viewer');
    assert.equal(await viewer(() => document.querySelector('#comment-text').value), '', 'the sent text is cleared');
    assert.equal(await viewer(() => document.querySelector('.danmaku-item b')), null, 'no markup from a comment');
    await app.waitFor(() => app.execute(`return [...document.querySelectorAll('.host-danmaku-item')].some((e) => e.textContent === 'Ada: <b>looks</b> good')`),
      { what: 'the comment to fly in the editor' });
    assert.equal(await app.execute('return document.querySelector("#comment-list").textContent'), 'Ada: <b>looks</b> good');
    await page.screenshot({ path: join(artifacts, 'lan-viewer-comment.png') });

    // The presenter's reply goes through post_host_comment and flies in blue on the viewer.
    await app.execute(`const input = document.querySelector('#host-comment-input'); input.value = ' Thanks! ';
      document.querySelector('#host-comment-form').requestSubmit(); return true;`);
    await until(() => viewer(() => [...document.querySelectorAll('.danmaku-item.is-host')].some((e) => e.textContent === '主持人: Thanks!')),
      'the reply on the viewer');
    assert.equal(await app.execute('return document.querySelectorAll("#comment-list .comment-row").length'), 2);
    assert.equal(await app.execute('return document.querySelector("#host-comment-input").value'), '');
    await app.execute(async('await window.__quillmarkPresentation.togglePopover(); return true;'));
    await app.waitFor(() => app.execute('return !document.querySelector("#show-dialog").hidden'), { what: 'the live popover' });
    await sleep(600);
    await app.screenshot('lan-viewer-editor-comments');

    // A desktop-sized second viewer sees the same drawing; the count shows both.
    const desk = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await desk.goto(invitation);
    await until(() => desk.evaluate(() => window.__quillmarkViewer?.stage.scene.getObjects().length === 2), 'the desktop viewer');
    await until(() => desk.evaluate(() => document.querySelector('#badge').textContent === '2 人在线观看'), 'two viewers counted');
    await desk.screenshot({ path: join(artifacts, 'lan-viewer-desktop.png') });

    // A reload keeps the invitation from session storage; a wrong token or none at all ends at once.
    await page.reload();
    await until(() => viewer(() => window.__quillmarkViewer?.stage.scene.getObjects().length === 2 && document.querySelector('#center-msg').hidden),
      'the reloaded viewer');
    const origin = new URL(invitation).origin;
    for (const [url, requests] of [[`${origin}/#not-the-token`, 1], [`${origin}/`, 0]]) {
      const stranger = await browser.newPage();
      let asked = 0;
      stranger.on('request', (request) => { if (request.url().includes('/scene')) asked += 1; });
      await stranger.goto(url);
      await until(() => stranger.evaluate((ended) => document.querySelector('#center-msg').textContent === ended, ENDED), `the end message for ${url}`);
      assert.equal(asked, requests, url);
      assert.equal(await stranger.evaluate(() => document.querySelector('#comment-bar').hidden), true);
      await stranger.close();
    }

    // Stopping the show ends both viewers with the message; the archive view offers the exports.
    await app.execute(async('await window.__quillmarkPresentation.stop(); return true;'));
    for (const p of [page, desk]) {
      await until(() => p.evaluate((ended) => document.querySelector('#center-msg').textContent === ended
        && !document.querySelector('#center-msg').hidden && document.querySelector('#comment-bar').hidden && document.querySelector('#badge').hidden,
      ENDED), 'the end message');
    }
    const calls = sceneUrls.length;
    await sleep(1500);
    assert.equal(sceneUrls.length, calls, 'an ended viewer asks nothing more');
    assert.equal(await app.execute('return document.querySelector("#archive").hidden'), false);
    assert.match(await app.execute('return document.querySelector("#archive-summary").textContent'), /Recorded \d\d:\d\d · \d+ frames · 2 comments/);
    await app.screenshot('lan-viewer-archive');

    // The replay page, saved through the save dialog, plays from disk with the network off.
    const target = join(tempFolder(), 'replay.html');
    app.scriptDialogs(target);
    assert.equal(await app.execute(async('return await window.__quillmarkPresentation.exportReplay();')), true);
    assert.ok(existsSync(target));
    const html = readFileSync(target, 'utf8');
    assert.doesNotMatch(html, /<(script|link|img)[^>]+(src|href)="(https?:)?\/\//, 'no outside resources');
    const offline = await browser.newContext();
    await offline.setOffline(true);
    const outside = [];
    await offline.route(/^(?!file:|data:)/, (route) => { outside.push(route.request().url()); return route.abort(); });
    const replay = await offline.newPage();
    await replay.goto(`file://${target}`);
    await until(() => replay.evaluate(() => document.querySelector('#frame').naturalWidth > 0), 'the first frame');
    assert.equal(await replay.evaluate(() => document.querySelectorAll('.citem').length), 2);
    await replay.click('#speed');
    await replay.click('#speed');
    assert.equal(await replay.evaluate(() => document.querySelector('#speed').textContent), '2x');
    await replay.click('#play');
    await until(() => replay.evaluate(() => document.querySelector('#play').textContent === '重播'), 'the replay to play to its end', 60000);
    assert.deepEqual(outside, []);
    await replay.screenshot({ path: join(artifacts, 'lan-viewer-replay.png') });
    await offline.close();
  });
});
