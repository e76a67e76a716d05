import { test } from 'node:test';
import assert from 'node:assert/strict';
import { request as httpRequest } from 'node:http';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { withApp, sleep } from './lib/app.mjs';

// Shows driven from the editor page through the real channel: the local audience
// window and its events, and the LAN server answering Node on loopback.

const run = promisify(execFile);
// The host's title, or the one the page gives the window in the interface language.
const AUDIENCE_TITLE = '(Quillmark · 观众窗口|Quillmark · Audience window)';

const baseline = (revision) => ({
  revision, reset: true,
  view: { zoom: 1, x: 0, y: 0, width: 800, height: 600, background: 'paper', appearance: 'light' },
  order: ['a'],
  objects: { a: { type: 'Rect', left: 10, top: 20, width: 30, height: 40, driftpadId: 'a' } },
  extras: {}, stroke: null, pointer: null,
});

const eventsNamed = async (app, name) => (await app.events()).filter((e) => e.event === name);

async function waitForEvent(app, name, count = 1) {
  return app.waitFor(async () => {
    const found = await eventsNamed(app, name);
    return found.length >= count ? found : null;
  }, { what: `${count} × ${name}` });
}

/** A raw request, for headers fetch will not let us choose (a wrong Host). */
function rawGet(url, headers) {
  return new Promise((resolve, reject) => {
    const req = httpRequest(url, { headers, setHost: false }, (res) => {
      let body = '';
      res.on('data', (c) => (body += c));
      res.on('end', () => resolve({ status: res.statusCode, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('no show, a local show: the audience window, its events, a hand close, stop twice', async (t) => {
  await withApp(t, {}, async (app) => {
    const main = await app.currentHandle();
    await app.recordEvents();

    assert.deepEqual(await app.invoke('show_stats'), { ok: true, value: { maxViewers: null, viewerCount: 0 } });
    assert.deepEqual(await app.invoke('post_host_comment', { text: 'hi', danmaku: null }), { ok: false, error: '当前未在演示中' });
    assert.deepEqual(await app.invoke('stop_show'), { ok: true, value: null }, 'stop with no show succeeds');

    const started = await app.invoke('start_show', { network: false, screen: null });
    assert.equal(started.ok, true, JSON.stringify(started));
    const info = started.value;
    assert.match(info.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.equal(info.invitation, null);
    assert.equal(info.maxViewers, null);
    assert.equal(info.commentsEnabled, true);
    assert.deepEqual(await app.invoke('start_show', { network: false, screen: null }), { ok: false, error: '请先结束当前演示' });
    await app.waitFor(async () => (await app.xWindows(AUDIENCE_TITLE)).length === 1, { what: 'the audience X window' });
    assert.deepEqual(await app.invoke('audience_ready'), { ok: false, error: '仅观众窗口可请求同步' }, 'the editor may not ask for a baseline');

    const audience = await app.switchToPage('audience.html');
    await app.waitFor(() => app.execute('return document.documentElement.dataset.booted === "true"'), { what: 'the audience page' });
    const size = await app.execute('return [window.innerWidth, window.innerHeight]');
    assert.deepEqual(size, [960, 600], 'the audience window has the inner size of the record');
    await app.recordEvents();
    assert.deepEqual(await app.invoke('audience_ready'), { ok: true, value: null });
    assert.deepEqual(await app.invoke('publish_audience_update', { id: info.id, update: baseline(1) }), { ok: false, error: '此窗口只支持观看' },
      'only the editor publishes');

    await app.switchTo(main);
    // The page asks for a baseline when it starts, and again when told to.
    const ready = await waitForEvent(app, 'audience-ready', 2);
    assert.deepEqual([...new Set(ready.map((e) => e.payload))], [info.id]);
    // A publish for another show is accepted and goes nowhere; the current one reaches the audience unchanged.
    assert.deepEqual(await app.invoke('publish_audience_update', { id: 'not-the-show', update: baseline(7) }), { ok: true, value: null });
    const delta = { revision: 2, reset: false, light: { a: { left: 55.5, fill: null } }, strokeTail: { id: 3, from: 0, points: [{ x: 1, y: 2 }] } };
    for (const update of [baseline(1), delta]) {
      assert.deepEqual(await app.invoke('publish_audience_update', { id: info.id, update }), { ok: true, value: null });
    }
    assert.deepEqual(await app.invoke('show_stats'), { ok: true, value: { maxViewers: null, viewerCount: 0 } });

    await app.switchTo(audience);
    const updates = await waitForEvent(app, 'audience-update', 2);
    assert.deepEqual(updates.map((e) => e.payload), [baseline(1), delta]);

    // Closing by hand: the window manager's close, as a user's Alt+F4.
    await app.switchTo(main);
    const [audienceX] = await app.xWindows(AUDIENCE_TITLE);
    await run('xdotool', ['windowactivate', '--sync', audienceX]).catch(() => {});
    await sleep(300);
    await run('xdotool', ['key', '--clearmodifiers', 'alt+F4']);
    await app.waitFor(async () => (await app.xWindows(AUDIENCE_TITLE)).length === 0, { what: 'the audience window to close' });
    const closed = await waitForEvent(app, 'audience-closed');
    assert.equal(closed.length, 1);
    assert.equal(closed[0].payload ?? null, null);
    assert.deepEqual(await app.windowHandles(), [main]);

    // The show record outlives its window until the editor stops it; stopping twice is fine.
    assert.deepEqual(await app.invoke('stop_show'), { ok: true, value: null });
    assert.deepEqual(await app.invoke('stop_show'), { ok: true, value: null });
    const again = await app.invoke('start_show', { network: false, screen: 5 });
    assert.equal(again.ok, true, JSON.stringify(again));
    assert.notEqual(again.value.id, info.id);
    await app.waitFor(async () => (await app.xWindows(AUDIENCE_TITLE)).length === 1, { what: 'a second audience window' });
    await app.switchToPage('audience.html');
    assert.deepEqual(await app.execute('return [window.innerWidth, window.innerHeight]'), [960, 600], 'an index beyond the displays opens a normal window');
    await app.switchTo(main);
    assert.deepEqual(await app.invoke('stop_show'), { ok: true, value: null });
    await app.waitFor(async () => (await app.xWindows(AUDIENCE_TITLE)).length === 0, { what: 'stop_show to close the audience window' });
    assert.deepEqual(await app.windowHandles(), [main]);
    await sleep(300);
    assert.equal((await eventsNamed(app, 'audience-closed')).length, 2, 'a closed window is announced whoever closes it');
  });
});

test('a LAN show: invitation on loopback, viewer files, long-polled scenes, comments, the end', async (t) => {
  await withApp(t, {}, async (app) => {
    await app.recordEvents();
    const started = await app.invoke('start_show', { network: true, screen: 0 });
    assert.equal(started.ok, true, JSON.stringify(started));
    const { id, invitation } = started.value;
    const match = /^http:\/\/127\.0\.0\.1:(\d+)\/#(.+)$/.exec(invitation);
    assert.ok(match, `invitation on the overridden address: ${invitation}`);
    assert.equal(match[2], id);
    const origin = `http://127.0.0.1:${match[1]}`;
    await sleep(300);
    assert.equal((await app.windowHandles()).length, 1, 'a LAN show opens no window');
    assert.equal((await app.xWindows(AUDIENCE_TITLE)).length, 0);

    const auth = { Authorization: `Bearer ${id}` };
    const common = (res) => [res.headers.get('content-type'), res.headers.get('cache-control'), res.headers.get('referrer-policy')];

    // The viewer's files, with fetch's own Host header (the host string exactly).
    for (const [path, type, marker] of [
      ['/', 'text/html; charset=utf-8', /<html|<!doctype/i],
      ['/viewer.js', 'text/javascript; charset=utf-8', /\S/],
      ['/viewer.css', 'text/css; charset=utf-8', /\S/],
    ]) {
      const res = await fetch(origin + path);
      assert.equal(res.status, 200, path);
      assert.deepEqual(common(res), [type, 'no-store', 'no-referrer'], path);
      assert.match(await res.text(), marker, path);
    }
    // Another Host is refused even for the page; so are scenes without the token or a viewer id.
    const wrongHost = await rawGet(`${origin}/`, { Host: `localhost:${match[1]}` });
    assert.deepEqual(wrongHost, { status: 403, body: '' });
    for (const headers of [{ 'X-Viewer-Id': 'v1' }, { Authorization: 'Bearer nope', 'X-Viewer-Id': 'v1' }, auth, { ...auth, 'X-Viewer-Id': 'x'.repeat(65) }]) {
      const res = await fetch(`${origin}/scene?since=0`, { headers });
      assert.equal(res.status, 403, JSON.stringify(headers));
      assert.equal(await res.text(), '');
    }
    assert.equal((await fetch(`${origin}/nothing`, { headers: auth })).status, 403);
    // The show is a LAN show: the audience handshake does nothing.
    assert.deepEqual(await app.invoke('audience_ready'), { ok: false, error: '仅观众窗口可请求同步' });

    // A viewer waits; the editor's publish wakes it with the full record.
    const scene = (viewer, since, extra = '') => fetch(`${origin}/scene?since=${since}${extra}`, { headers: { ...auth, 'X-Viewer-Id': viewer } });
    const waiting = scene('viewer-one', 0);
    await sleep(300);
    assert.deepEqual(await app.invoke('publish_audience_update', { id, update: baseline(1) }), { ok: true, value: null });
    const first = await waiting;
    assert.equal(first.status, 200);
    assert.deepEqual(common(first), ['application/json; charset=utf-8', 'no-store', 'no-referrer']);
    assert.equal(first.headers.get('x-comments-enabled'), '1');
    assert.equal(first.headers.get('x-comment-seq'), '0');
    assert.equal(first.headers.get('x-viewer-count'), '1');
    assert.deepEqual(await first.json(), [baseline(1)]);

    // Parked at revision 1, the viewer gets exactly the delta when the editor sends it.
    const parked = scene('viewer-one', 1, '&commentSeq=0');
    await sleep(300);
    const delta = { revision: 2, reset: false, light: { a: { left: 99 } } };
    assert.deepEqual(await app.invoke('publish_audience_update', { id, update: delta }), { ok: true, value: null });
    const second = await parked;
    assert.equal(second.status, 200);
    assert.deepEqual(await second.json(), [delta]);
    // A merge the store refuses fails the command with its message.
    assert.deepEqual(await app.invoke('publish_audience_update', { id, update: { revision: 4, reset: false } }),
      { ok: false, error: '画布更新版本不连续' });
    // A new viewer starts from the merged full record whatever its since.
    const late = await scene('viewer-two', 7);
    assert.equal(late.status, 200);
    assert.equal(late.headers.get('x-viewer-count'), '2');
    const merged = baseline(2);
    merged.objects.a.left = 99;
    assert.deepEqual(await late.json(), [merged]);
    assert.deepEqual(await app.invoke('show_stats'), { ok: true, value: { maxViewers: null, viewerCount: 2 } });

    // A viewer comment ends an up-to-date wait at once and reaches the editor.
    const upToDate = scene('viewer-one', 2, '&commentSeq=0');
    await sleep(300);
    const postedAt = Date.now();
    const posted = await fetch(`${origin}/comment`, {
      method: 'POST', headers: { ...auth, 'Content-Type': 'application/json' },
      body: JSON.stringify({ text: '  你好，画得真好  ', author: ' Ann ', danmaku: false }),
    });
    assert.equal(posted.status, 200);
    const postedBody = await posted.json();
    assert.equal(postedBody.ok, true);
    const { ts, ...stored } = postedBody.comment;
    assert.deepEqual(stored, { id: 1, text: '你好，画得真好', author: 'Ann', danmaku: false, fromHost: false });
    assert.ok(Math.abs(ts - postedAt) < 5000, `ts ${ts} is now`);
    const woken = await upToDate;
    assert.ok(Date.now() - postedAt < 1500, 'the comment ended the wait');
    assert.equal(woken.status, 204);
    assert.equal(woken.headers.get('x-comment-seq'), '1');
    const comments = await waitForEvent(app, 'viewer-comment');
    assert.deepEqual(comments[0].payload, postedBody.comment);

    // Spaces only: 400 and no id used; the presenter's reply takes the next id.
    const blank = await fetch(`${origin}/comment`, { method: 'POST', headers: auth, body: JSON.stringify({ text: '   ' }) });
    assert.equal(blank.status, 400);
    assert.deepEqual(await app.invoke('post_host_comment', { text: 'Thanks', danmaku: null }), { ok: true, value: null });
    const both = await waitForEvent(app, 'viewer-comment', 2);
    assert.deepEqual({ ...both[1].payload, ts: 0 }, { id: 2, text: 'Thanks', author: '主持人', danmaku: true, ts: 0, fromHost: true });
    const list = await (await fetch(`${origin}/comments?since=1`, { headers: auth })).json();
    assert.deepEqual(list, { enabled: true, comments: [both[1].payload] });

    // The end: a waiting viewer is refused at once, then the port refuses or closes.
    const lastWait = scene('viewer-one', 2, '&commentSeq=2');
    await sleep(300);
    const stoppedAt = Date.now();
    assert.deepEqual(await app.invoke('stop_show'), { ok: true, value: null });
    assert.equal((await lastWait).status, 403);
    assert.ok(Date.now() - stoppedAt < 1500, 'the waiting viewer was answered at once');
    assert.deepEqual(await app.invoke('stop_show'), { ok: true, value: null });
    assert.deepEqual(await app.invoke('show_stats'), { ok: true, value: { maxViewers: null, viewerCount: 0 } });
    const after = await fetch(`${origin}/`).then((res) => res.status, (error) => error.cause?.code ?? String(error));
    assert.ok(after === 403 || after === 'ECONNREFUSED' || after === 'ECONNRESET', `after the end: ${after}`);
    const refused = await app.waitFor(() => fetch(`${origin}/`).then(() => false, (error) => error.cause?.code ?? 'error'),
      { timeout: 5000, what: 'the port to stop accepting' });
    assert.equal(refused, 'ECONNREFUSED');
  });
});
