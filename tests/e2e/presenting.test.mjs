import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { withApp, sleep, appdataWith, blankStartSettings } from './lib/app.mjs';

// Presenting from the editor with real pointer and key input: a show on the
// second of two displays, every brush seen by the audience while it is drawn
// and after, a move as a light delta, the laser and the spotlight, pause and
// resume, and the audience window closed by hand.

const run = promisify(execFile);
// The host opens the window with this title; the page retitles it in the interface language.
const AUDIENCE_TITLE = 'Quillmark · 观众窗口';
const AUDIENCE_TITLE_EN = 'Quillmark · Audience window';
const DISPLAYS = [
  { name: 'Desk', x: 0, y: 0, width: 1600, height: 1000, scaleFactor: 1, primary: true },
  { name: 'Beamer', x: 0, y: 0, width: 1600, height: 1000, scaleFactor: 1, primary: false },
];

const editorTitle = (app) => app.execute('return document.title');

/** The screen position of the editor page's (0, 0), found once: each probe moves the pointer. */
let origin = null;
async function calibrate(app) {
  origin = await app.pageOrigin(await editorTitle(app));
}

/** Real pointer input at page coordinates of the editor, without probing between steps (a stroke may be under way). */
async function send(app, steps) {
  for (const step of steps) {
    if (step.move) await run('xdotool', ['mousemove', String(origin.x + step.move[0]), String(origin.y + step.move[1])]);
    else if (step.down) await run('xdotool', ['mousedown', String(step.down)]);
    else if (step.up) await run('xdotool', ['mouseup', String(step.up)]);
    else if (step.click) await run('xdotool', ['click', String(step.click)]);
    if (step.pause) await sleep(step.pause);
  }
}

/** Activates a window and waits until the window manager says it has the focus (a full-screen window may hold on to it). */
async function focus(app, title) {
  let tries = 0;
  await app.waitFor(async () => {
    const [id] = await app.xWindows(title);
    if (!id) return false;
    // Right after a full-screen window closes the window manager may ignore an
    // activation request for a while; every other try also sets the input focus itself.
    await run('xdotool', ['windowactivate', id]).catch(() => {});
    if (tries++ % 2) await run('xdotool', ['windowfocus', id]).catch(() => {});
    await sleep(200);
    const { stdout } = await run('xdotool', ['getactivewindow']).catch(() => ({ stdout: '' }));
    return stdout.trim() === id;
  }, { what: `${title} to take the focus`, interval: 300 });
}

async function centre(app, selector) {
  return app.execute(`const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
}

/** Clicks an element once it stops moving (popovers slide in and change height as their texts change). */
async function click(app, selector) {
  let at = await centre(app, selector);
  for (;;) {
    await sleep(150);
    const next = await centre(app, selector);
    if (next[0] === at[0] && next[1] === at[1]) break;
    at = next;
  }
  await send(app, [{ move: at }, { click: 1, pause: 150 }]);
}

/** A wave of moves in canvas pixels. */
function wave(canvas, x, y, length = 220, steps = 22) {
  return Array.from({ length: steps + 1 }, (_, i) => ({
    move: [canvas.x + Math.round(x + (i * length) / steps), canvas.y + Math.round(y + Math.sin(i / 3) * 16)], pause: 10,
  }));
}

/**
 * A region of the scene as the page's object canvases show it, shrunk to 40 × 40
 * RGBA values: the editor's drawing canvas (`ink` false) or top canvas (`ink`
 * true), the audience's scene or ink layer.
 */
const SAMPLE = `
  const [rect, ink] = arguments;
  const audience = window.__quillmarkAudience;
  const canvas = audience ? (ink ? audience.ink : audience.scene) : window.__quillmarkEngine.canvas;
  const element = audience ? canvas.lowerCanvasEl : (ink ? canvas.upperCanvasEl : canvas.lowerCanvasEl);
  const v = canvas.viewportTransform, r = canvas.getRetinaScaling();
  const x = (rect.left * v[0] + v[4]) * r, y = (rect.top * v[3] + v[5]) * r;
  const w = rect.width * v[0] * r, h = rect.height * v[3] * r;
  const out = document.createElement('canvas');
  out.width = 40; out.height = 40;
  const ctx = out.getContext('2d');
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(element, x, y, w, h, 0, 0, 40, 40);
  return Array.from(ctx.getImageData(0, 0, 40, 40).data);`;

/** Mean absolute difference per channel (0..255) and the share of pixels with any ink in each. */
function compare(a, b) {
  let sum = 0;
  let inkA = 0;
  let inkB = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
  for (let i = 3; i < a.length; i += 4) {
    if (a[i] > 24) inkA += 1;
    if (b[i] > 24) inkB += 1;
  }
  return { diff: sum / a.length, inkA: inkA / (a.length / 4), inkB: inkB / (a.length / 4) };
}

test('a show on the second display: live strokes, a light move, laser, spotlight, pause, a hand close', async (t) => {
  const env = { QUILLMARK_TEST_DISPLAYS: JSON.stringify(DISPLAYS) };
  await withApp(t, { env, appdata: appdataWith(blankStartSettings({ autoSave: false })) }, async (app) => {
    await app.waitFor(() => app.execute('return !!window.__quillmarkEngine && window.__quillmarkEngine.tool === "pen"'),
      { what: 'the editor with the pen' });
    const main = await app.currentHandle();
    await app.activate(await editorTitle(app));
    await calibrate(app);

    // The popover lists the audience window, each display, the local network and the public room.
    await click(app, '.present-button');
    await app.waitFor(() => app.execute('return !document.querySelector("#show-dialog").hidden && document.querySelectorAll("#target input").length === 5'),
      { what: 'the popover with its outputs' });
    const outputs = await app.execute('return [...document.querySelectorAll("#target label")].map((l) => [l.querySelector("input").value, l.textContent])');
    assert.deepEqual(outputs, [['local', 'Audience window'], ['0', 'Desk · Full screen'], ['1', 'Beamer · Full screen'], ['lan', 'Local network'], ['public', 'Public presentation']]);
    await app.screenshot('presenting-0-popover');
    await click(app, '#target input[value="1"]');
    await click(app, '#setup [data-action="start"]');
    await app.waitFor(async () => (await app.xWindows(`(${AUDIENCE_TITLE}|${AUDIENCE_TITLE_EN})`)).length === 1, { what: 'the audience window' });
    assert.equal(await app.execute('return document.querySelector(".present-button").dataset.state'), 'live');
    assert.equal(await app.execute('return document.querySelector("#show-dialog").hidden'), true, 'a local show closes the popover');

    const audience = await app.switchToPage('audience.html');
    await app.waitFor(() => app.execute('return !document.querySelector("#audience-stage").hidden'), { what: 'the audience stage' });
    await app.execute(`const stage = window.__quillmarkAudience, receive = stage.receive.bind(stage);
      window.__e2eMessages = [];
      stage.receive = (m) => { window.__e2eMessages.push(m); receive(m); };`);
    const fitted = await app.execute('const s = document.querySelector("#audience-stage"); return [s.offsetWidth, s.offsetHeight, innerWidth, innerHeight]');
    await app.switchTo(main);
    const view = await app.execute('const c = window.__quillmarkEngine.canvas; return [c.width, c.height]');
    // Letterboxed: the stage keeps the editor canvas's aspect and fills one side of the window.
    const scale = Math.min(fitted[2] / view[0], fitted[3] / view[1]);
    assert.deepEqual(fitted.slice(0, 2), [Math.round(scale * view[0]), Math.round(scale * view[1])]);

    await focus(app, await editorTitle(app));
    const canvas = await app.execute(`const r = window.__quillmarkEngine.canvas.upperCanvasEl.getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top) };`);

    const brushes = ['normal', 'marker', 'pencil', 'watercolor', 'fountain'];
    for (const [i, kind] of brushes.entries()) {
      await app.key(String(i + 1));
      const points = wave(canvas, 80, 90 + i * 80);
      const half = Math.floor(points.length / 2);
      await send(app, [points[0], { down: 1, pause: 40 }, ...points.slice(1, half)]);
      // Mid-stroke: the audience holds the live stroke and shows it on its ink layer.
      await sleep(400);
      const live = await app.execute('return window.__quillmarkEngine.canvas.getObjects().length');
      assert.equal(live, i, `${kind}: no object while drawing`);
      const region = { left: 60, top: 60 + i * 80, width: 140, height: 60 };
      const editorInk = await app.execute(SAMPLE, [region, true]);
      await app.switchTo(audience);
      await app.waitFor(() => app.execute('return (window.__quillmarkAudience.receiver.stroke?.points.length ?? 0) > 2'), { what: `${kind}: the live stroke` });
      await sleep(200);
      const audienceInk = await app.execute(SAMPLE, [region, true]);
      await app.screenshot(`presenting-${i + 1}-${kind}-live`);
      await app.switchTo(main);
      const inkCompare = compare(editorInk, audienceInk);
      assert.ok(inkCompare.inkA > 0.02 && inkCompare.inkB > 0.02, `${kind}: ink on both sides while drawing ${JSON.stringify(inkCompare)}`);
      assert.ok(inkCompare.diff < 24, `${kind}: the live stroke looks alike ${JSON.stringify(inkCompare)}`);

      await send(app, [...points.slice(half), { up: 1, pause: 100 }]);
      await app.waitFor(async () => (await app.execute('return window.__quillmarkEngine.canvas.getObjects().length')) === i + 1, { what: `${kind} object` });
      const id = await app.execute('return window.__quillmarkEngine.canvas.getObjects().at(-1).driftpadId');
      const box = await app.execute(`const r = window.__quillmarkEngine.canvas.getObjects().at(-1).getBoundingRect();
        return { left: r.left - 4, top: r.top - 4, width: r.width + 8, height: r.height + 8 };`);
      // The finished object is drawn on the editor's next frame.
      const editorPixels = await app.waitFor(async () => {
        const pixels = await app.execute(SAMPLE, [box, false]);
        return compare(pixels, pixels).inkA > 0.02 ? pixels : null;
      }, { what: `${kind}: the editor's finished object` });
      await app.switchTo(audience);
      await app.waitFor(() => app.execute(`return window.__quillmarkAudience.receiver.stroke === null
        && window.__quillmarkAudience.scene.getObjects().some((o) => o.driftpadId === ${JSON.stringify(id)})`), { what: `${kind}: the finished object` });
      await sleep(150);
      const audiencePixels = await app.execute(SAMPLE, [box, false]);
      await app.screenshot(`presenting-${i + 1}-${kind}-done`);
      await app.switchTo(main);
      const done = compare(editorPixels, audiencePixels);
      assert.ok(done.inkA > 0.02, `${kind}: the editor drew it ${JSON.stringify(done)}`);
      assert.ok(done.diff < 12, `${kind}: the audience shows what the editor shows ${JSON.stringify(done)}`);
    }

    // A move with the select tool travels as a light delta: the moved object's new place, not its record.
    await app.switchTo(audience);
    await app.execute('window.__e2eMessages.length = 0');
    await app.switchTo(main);
    const moved = await app.execute(`const o = window.__quillmarkEngine.canvas.getObjects()[0];
      const c = o.getCenterPoint(); return { id: o.driftpadId, left: o.left, x: Math.round(c.x), y: Math.round(c.y) };`);
    await app.key('v');
    await send(app, [{ move: [canvas.x + moved.x, canvas.y + moved.y] }, { down: 1, pause: 60 },
      ...Array.from({ length: 8 }, (_, i) => ({ move: [canvas.x + moved.x + 8 * (i + 1), canvas.y + moved.y + 5 * (i + 1)], pause: 30 })),
      { up: 1, pause: 200 }]);
    const left = await app.execute(`return window.__quillmarkEngine.canvas.getObjects().find((o) => o.driftpadId === ${JSON.stringify(moved.id)}).left`);
    assert.ok(Math.abs(left - moved.left - 64) < 2, `the stroke moved by the drag: ${moved.left} → ${left}`);
    await app.switchTo(audience);
    await app.waitFor(() => app.execute(`const o = window.__quillmarkAudience.scene.getObjects().find((o) => o.driftpadId === ${JSON.stringify(moved.id)});
      return Math.abs(o.left - ${left}) < 0.01`), { what: 'the audience to show the moved stroke' });
    const carried = await app.execute(`return window.__e2eMessages.map((m) => ({
      light: m.light ? Object.keys(m.light) : null, objects: m.objects ? Object.keys(m.objects) : null, reset: m.reset }))`);
    assert.ok(carried.some((m) => m.light?.includes(moved.id)), `a light entry for the moved stroke: ${JSON.stringify(carried)}`);
    assert.ok(!carried.some((m) => m.reset || m.objects?.includes(moved.id)), `no whole record and no baseline for a move: ${JSON.stringify(carried)}`);
    await app.switchTo(main);

    // The laser (Alt+L) over the canvas reaches the audience's overlay in the laser's colour.
    await focus(app, await editorTitle(app));
    await app.key('alt+l');
    assert.equal(await app.execute('return document.querySelector("#quick-laser").getAttribute("aria-pressed")'), 'true');
    const laserAt = [canvas.x + 700, canvas.y + 420];
    await send(app, Array.from({ length: 10 }, (_, i) => ({ move: [laserAt[0] - 90 + 10 * i, laserAt[1] - 40 + 4 * i], pause: 16 })));
    await send(app, [{ move: laserAt, pause: 60 }]);
    const overlayPixel = `const [x, y] = arguments; const o = window.__quillmarkAudience.overlay, view = window.__e2eView;
      const ctx = o.getContext('2d'); const sx = o.width / view.width, sy = o.height / view.height;
      return Array.from(ctx.getImageData(Math.round(x * sx), Math.round(y * sy), 1, 1).data);`;
    const editorView = await app.execute(`const c = window.__quillmarkEngine.canvas; return { width: c.width, height: c.height }`);
    const paperBox = await app.execute('const r = document.querySelector(".paper").getBoundingClientRect(); return [r.left, r.top]');
    const inOverlay = [laserAt[0] - paperBox[0], laserAt[1] - paperBox[1]];
    await app.switchTo(audience);
    await app.execute(`window.__e2eView = ${JSON.stringify(editorView)}`);
    await app.waitFor(async () => {
      const [r, g, b, a] = await app.execute(overlayPixel, [inOverlay[0] + 10, inOverlay[1]]);
      return a > 40 && b > r && b > 120 ? true : null;
    }, { what: 'the sky-blue laser dot on the audience overlay' });
    await app.screenshot('presenting-6-laser');
    await app.switchTo(main);

    // The spotlight (Alt+K) darkens the audience's stage away from the pointer and leaves a hole around it.
    await app.key('alt+k');
    await send(app, [{ move: [laserAt[0] + 2, laserAt[1] + 2], pause: 80 }, { move: laserAt, pause: 120 }]);
    await app.switchTo(audience);
    await app.waitFor(async () => {
      const far = await app.execute(overlayPixel, [20, 20]);
      const near = await app.execute(overlayPixel, [inOverlay[0], inOverlay[1]]);
      return far[3] > 120 && near[3] < 20 ? true : null;
    }, { what: 'the spotlight on the audience overlay' });
    await app.screenshot('presenting-7-spotlight');
    await app.switchTo(main);
    await app.key('Escape');
    assert.equal(await app.execute('return document.querySelector(".presenter-overlay").hidden'), true, 'Escape puts the spotlight away');
    await app.switchTo(audience);
    await app.waitFor(async () => (await app.execute(overlayPixel, [20, 20]))[3] === 0 ? true : null, { what: 'the overlay cleared' });
    await app.switchTo(main);

    // Paused, a stroke stays with the presenter; resuming sends it.
    await click(app, '.present-button');
    await app.waitFor(() => app.execute('return !document.querySelector("#live").hidden'), { what: 'the live view' });
    await click(app, '#pause');
    assert.equal(await app.execute('return document.querySelector(".present-button").dataset.state'), 'paused');
    await app.key('Escape');
    await app.switchTo(audience);
    const before = await app.execute('return window.__quillmarkAudience.receiver.revision');
    await app.switchTo(main);
    await app.key('p', '1');
    const pausedStroke = wave(canvas, 420, 520);
    await send(app, [pausedStroke[0], { down: 1, pause: 40 }, ...pausedStroke.slice(1), { up: 1, pause: 100 }]);
    await app.waitFor(async () => (await app.execute('return window.__quillmarkEngine.canvas.getObjects().length')) === 6, { what: 'the stroke drawn while paused' });
    await sleep(500);
    await app.switchTo(audience);
    assert.equal(await app.execute('return window.__quillmarkAudience.receiver.revision'), before, 'nothing is published while paused');
    assert.equal(await app.execute('return window.__quillmarkAudience.scene.getObjects().length'), 5);
    await app.switchTo(main);
    await click(app, '.present-button');
    await click(app, '#pause');
    assert.equal(await app.execute('return document.querySelector(".present-button").dataset.state'), 'live');
    await app.switchTo(audience);
    await app.waitFor(async () => (await app.execute('return window.__quillmarkAudience.scene.getObjects().length')) === 6, { what: 'the stroke after resuming' });

    // The audience window closed by hand ends the show into the archive view.
    await focus(app, AUDIENCE_TITLE_EN);
    await run('xdotool', ['key', '--clearmodifiers', 'alt+F4']);
    await app.waitFor(async () => (await app.xWindows(AUDIENCE_TITLE_EN)).length === 0, { what: 'the audience window to close' });
    await app.switchTo(main);
    await app.waitFor(() => app.execute('return !document.querySelector("#archive").hidden && !document.querySelector("#show-dialog").hidden'),
      { what: 'the archive view' });
    assert.equal(await app.execute('return document.querySelector(".present-button").dataset.state'), 'idle');
    assert.match(await app.execute('return document.querySelector("#archive-summary").textContent'), /^Recorded \d\d:\d\d · \d+ frames · 0 comments$/);
    await focus(app, await editorTitle(app));
    await sleep(300);
    await app.screenshot('presenting-8-archive');
    assert.equal((await app.invoke('start_show', { network: false, screen: null })).ok, true, 'the host show ended with the window');
    await app.invoke('stop_show');
  });
});

test('a LAN show from the popover: the invitation, the viewer count, and the editor’s scene merged by the host', async (t) => {
  await withApp(t, { appdata: appdataWith(blankStartSettings({ autoSave: false })) }, async (app) => {
    await app.waitFor(() => app.execute('return !!window.__quillmarkPresentation'), { what: 'the editor' });
    await app.activate(await editorTitle(app));
    await calibrate(app);
    // Two strokes to show, drawn before the show starts.
    const canvas = await app.execute(`const r = window.__quillmarkEngine.canvas.upperCanvasEl.getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top) };`);
    for (const y of [120, 220]) {
      const points = wave(canvas, 100, y);
      await send(app, [points[0], { down: 1, pause: 40 }, ...points.slice(1), { up: 1, pause: 100 }]);
    }
    await app.waitFor(async () => (await app.execute('return window.__quillmarkEngine.canvas.getObjects().length')) === 2, { what: 'two strokes' });
    const ids = await app.execute('return window.__quillmarkEngine.canvas.getObjects().map((o) => o.driftpadId)');

    await click(app, '.present-button');
    await app.waitFor(() => app.execute('return !!document.querySelector("#target input[value=lan]")'), { what: 'the outputs' });
    await click(app, '#target input[value="lan"]');
    assert.match(await app.execute('return document.querySelector("#target-help").textContent'), /trusted Wi-Fi/);
    await click(app, '#setup [data-action="start"]');
    await app.waitFor(() => app.execute('return !document.querySelector("#invite").hidden && document.querySelector("#invite").value !== ""'), { what: 'the invitation' });
    const invitation = await app.execute('return document.querySelector("#invite").value');
    const match = /^http:\/\/127\.0\.0\.1:(\d+)\/#(.+)$/.exec(invitation);
    assert.ok(match, invitation);
    assert.equal(await app.execute('return document.querySelector("#qr").hidden'), false, 'the QR code is shown with an invitation');
    assert.equal(await app.execute('return document.querySelector("#show-dialog").hidden'), false, 'a LAN show keeps the popover open');
    await app.screenshot('presenting-lan-popover');

    // A viewer on loopback gets the editor's baseline as the host merged it, and the count shows it.
    const headers = { Authorization: `Bearer ${match[2]}`, 'X-Viewer-Id': 'viewer-one' };
    const res = await fetch(`http://127.0.0.1:${match[1]}/scene?since=0`, { headers });
    assert.equal(res.status, 200);
    const [full] = await res.json();
    assert.equal(full.reset, true);
    assert.deepEqual(full.order, ids);
    assert.deepEqual(Object.keys(full.objects).sort(), [...ids].sort());
    await app.waitFor(async () => /^1 viewers connected$/.test(await app.execute('return document.querySelector("#live-status").textContent')),
      { what: 'the viewer count' });

    // A move in the editor reaches the viewer as a light delta the host accepted.
    await app.execute(`const o = window.__quillmarkEngine.canvas.getObjects()[0]; o.set({ left: o.left + 30 }); o.setCoords();
      window.__quillmarkEngine.canvas.fire('object:modified', { target: o }); return true;`);
    const next = await fetch(`http://127.0.0.1:${match[1]}/scene?since=${full.revision}`, { headers });
    assert.equal(next.status, 200);
    const deltas = await next.json();
    assert.ok(deltas.some((d) => d.light?.[ids[0]]?.left !== undefined && !d.objects?.[ids[0]]), JSON.stringify(deltas).slice(0, 400));

    await click(app, '#live [data-action="stop"]');
    await app.waitFor(() => app.execute('return !window.__quillmarkPresentation.status.active'), { what: 'the Stop button to end the session' });
    await app.waitFor(() => app.execute('return document.querySelector(".present-button").dataset.state === "idle"'), { what: 'stop_show to answer' });
    assert.equal((await fetch(`http://127.0.0.1:${match[1]}/scene?since=0`, { headers }).catch(() => ({ status: 0 }))).status !== 200, true);
  });
});
