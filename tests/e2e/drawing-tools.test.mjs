import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { withApp, sleep, appdataWith, blankStartSettings } from './lib/app.mjs';

// Drawing with real X pointer and key input: every brush, shapes with and
// without Shift, a text, two magnets from the dock's popover and an eraser
// stroke; then the saved file is checked record by record. Screenshots go to
// tests/e2e/artifacts.



const objectCount = (app) => app.execute('return window.__quillmarkEngine.canvas.getObjects().length');

/** A wave of pointer moves from (x, y), in page pixels. */
function wave(x, y, length = 240, steps = 24) {
  return Array.from({ length: steps + 1 }, (_, i) => ({
    move: [Math.round(x + (i * length) / steps), Math.round(y + Math.sin(i / 4) * 18)], pause: 8,
  }));
}

/** The window title names the drawing ("… — Quillmark"). */
const windowTitle = (app) => app.execute('return document.title');

/** Where the page sees the X pointer, relative to where it was sent (window decorations differ). */
let offset = [0, 0];
async function calibrate(app) {
  await app.execute(`window.addEventListener('pointermove', (e) => { window.__e2ePointer = [e.clientX, e.clientY]; }, true);`);
  await app.pointer([{ move: [400, 300], pause: 50 }, { move: [401, 301], pause: 100 }], await windowTitle(app));
  const seen = await app.execute('return window.__e2ePointer');
  offset = [seen[0] - 401, seen[1] - 301];
}

async function send(app, steps) {
  const shifted = steps.map((s) => (s.move ? { ...s, move: [s.move[0] - offset[0], s.move[1] - offset[1]] } : s));
  await app.pointer(shifted, await windowTitle(app));
}

async function drag(app, points, { shift = false } = {}) {
  const [first, ...rest] = points;
  const steps = [first, { down: 1, pause: 30 }, ...rest, { up: 1, pause: 60 }];
  if (shift) steps.splice(1, 0, { keydown: 'shift' });
  if (shift) steps.push({ keyup: 'shift' });
  await send(app, steps);
}

/** The centre of an element once it stops moving (panels slide in), in page pixels. */
async function settledCentre(app, selector) {
  const centre = () => app.execute(`
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
  let at = await centre();
  for (;;) {
    await sleep(150);
    const next = await centre();
    if (next[0] === at[0] && next[1] === at[1]) return at;
    at = next;
  }
}

const shown = (app, selector) => app.execute(`return !!document.querySelector(${JSON.stringify(selector)})?.offsetParent`);

async function expectObjects(app, count, what) {
  await app.waitFor(async () => (await objectCount(app)) === count, { what: `${what}: ${count} objects` });
}

test('drawing tools leave their records in the saved file', async (t) => {
  await withApp(t, { appdata: appdataWith(blankStartSettings({ autoSave: true })) }, async (app) => {
    await app.waitFor(() => app.execute('return !!window.__quillmarkEngine && window.__quillmarkEngine.tool === "pen"'),
      { what: 'the editor with the pen' });
    await app.activate(await windowTitle(app));
    await calibrate(app);
    // Brush fallbacks say why on the console; keep those lines for the failure message.
    await app.execute(`window.__e2eWarnings = [];
      const warn = console.warn.bind(console);
      console.warn = (...args) => { window.__e2eWarnings.push(args.map(String).join(' ')); warn(...args); };`);
    const canvas = await app.execute(`
      const r = window.__quillmarkEngine.canvas.upperCanvasEl.getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };`);
    const at = (x, y) => ({ move: [canvas.x + x, canvas.y + y] });

    // A smart colour from the inspector, by a real click on its swatch.
    await app.key('ctrl+i');
    await app.waitFor(() => app.execute('return !!document.querySelector(\'.qi-color [data-token="sage"]\')?.offsetParent'),
      { what: 'the inspector' });
    const swatch = await settledCentre(app, '.qi-color [data-token="sage"]');
    await send(app, [{ move: swatch }, { click: 1, pause: 100 }]);
    await app.waitFor(async () => (await app.execute('return window.__quillmarkEngine.style.colorToken')) === 'sage',
      { what: 'the smart colour sage' });
    await app.screenshot('drawing-tools-0-inspector');
    await app.key('ctrl+i');

    const brushes = ['normal', 'marker', 'pencil', 'watercolor', 'fountain'];
    for (const [i, kind] of brushes.entries()) {
      await app.key(String(i + 1));
      await drag(app, wave(canvas.x + 60, canvas.y + 80 + i * 60));
      await expectObjects(app, i + 1, `${kind} stroke`);
      await app.screenshot(`drawing-tools-${i + 1}-${kind}`);
    }

    const shapes = [
      ['r', false, [420, 80], [520, 140], 'rectangle'],
      ['r', true, [560, 80], [660, 130], 'square'],
      ['o', false, [420, 200], [540, 260], 'ellipse'],
      ['o', true, [580, 200], [660, 250], 'circle'],
    ];
    for (const [key, shift, from, to, name] of shapes) {
      await app.key(key);
      await drag(app, [at(...from), at((from[0] + to[0]) / 2, (from[1] + to[1]) / 2), at(...to)], { shift });
      await app.screenshot(`drawing-tools-${name}`);
    }
    await expectObjects(app, 9, 'shapes');

    await app.key('t');
    await send(app, [at(480, 360), { click: 1, pause: 150 }]);
    await app.key('H', 'i', 'Escape');
    await expectObjects(app, 10, 'text');
    assert.equal(await app.execute('return window.__quillmarkEngine.tool'), 'select');

    // Magnets through the dock button and its popover: a click picks the star
    // for the canvas, a drag from the heart drops one where it is released.
    const magnetButton = await settledCentre(app, '.dock [data-action="magnets"]');
    await send(app, [{ move: magnetButton }, { click: 1, pause: 100 }]);
    await app.waitFor(() => shown(app, '.magnet-popover'), { what: 'the magnet popover' });
    const star = await settledCentre(app, '.magnet-popover [data-preset="star"]');
    await app.screenshot('drawing-tools-magnet-popover');
    await send(app, [{ move: star }, { click: 1, pause: 150 }]);
    await app.waitFor(async () => !(await shown(app, '.magnet-popover')), { what: 'the popover closed by a pick' });
    assert.equal(await app.execute('return window.__quillmarkEngine.tool'), 'magnet');
    assert.equal(await app.execute('return document.querySelector(\'.dock [data-action="magnets"]\').dataset.active'), 'true');
    await send(app, [at(640, 360), { click: 1, pause: 150 }]);
    await expectObjects(app, 11, 'star magnet');

    await send(app, [{ move: magnetButton }, { click: 1, pause: 100 }]);
    await app.waitFor(() => shown(app, '.magnet-popover'), { what: 'the magnet popover again' });
    const heart = await settledCentre(app, '.magnet-popover [data-preset="heart"]');
    const drop = [canvas.x + 700, canvas.y + 420];
    // What the page showed at the release: the preview, and no popover in the way.
    await app.execute(`window.addEventListener('pointerup', () => {
      window.__e2eAtDrop = { preview: !!document.querySelector('.magnet-drag-preview'),
        popover: !!document.querySelector('.magnet-popover').offsetParent };
    }, { capture: true, once: true });`);
    // One pointer call from press to release: each call first probes the page with a pointer move.
    const dragging = send(app, [{ move: heart }, { down: 1, pause: 50 }, { move: [heart[0] + 4, heart[1] - 8], pause: 30 },
      { move: [heart[0] + 60, heart[1] - 60], pause: 30 }, { move: drop, pause: 1500 }, { up: 1, pause: 150 }]);
    await app.waitFor(() => app.execute('return !!document.querySelector(".magnet-drag-preview")'), { what: 'the drag preview' });
    await app.screenshot('drawing-tools-magnet-drag');
    await dragging;
    assert.deepEqual(await app.execute('return window.__e2eAtDrop'), { preview: true, popover: false });
    await expectObjects(app, 12, 'heart magnet');
    assert.equal(await app.execute('return window.__quillmarkEngine.tool'), 'select');
    assert.equal(await app.execute('return window.__quillmarkEngine.selectedObjects()[0]?.driftpadMagnet'), 'heart');
    const dropped = await app.execute(`
      const engine = window.__quillmarkEngine;
      const r = engine.canvas.upperCanvasEl.getBoundingClientRect();
      const c = engine.selectedObjects()[0].getCenterPoint();
      const { zoom, x, y } = engine.view;
      return [Math.round(r.left + x + c.x * zoom), Math.round(r.top + y + c.y * zoom)];`);
    assert.deepEqual(dropped, drop, 'the magnet sits where the pointer released it');
    await app.screenshot('drawing-tools-magnets');

    await app.key('e');
    await drag(app, [at(100, 60), at(160, 160), at(220, 260), at(260, 360)]);
    await expectObjects(app, 13, 'eraser');
    await app.screenshot('drawing-tools-all');

    const file = join(app.appdata, 'tools.quillmark');
    app.scriptDialogs(file);
    await app.key('ctrl+shift+s');
    await app.waitFor(() => existsSync(file), { what: 'the saved file' });
    await sleep(200);
    const doc = JSON.parse(readFileSync(file, 'utf8'));
    const records = doc.json.objects;
    assert.equal(records.length, 13);

    const [rect, square, ellipse, circle] = records.slice(5, 9);
    for (const r of [rect, square, ellipse, circle]) {
      assert.equal(r.driftpadKind, 'shape');
      assert.equal(r.driftpadColorToken, 'sage');
      assert.equal(r.stroke, '#4d735c');
    }
    assert.equal(rect.type, 'Rect');
    assert.notEqual(rect.width, rect.height);
    assert.equal(square.width, square.height);
    assert.equal(ellipse.type, 'Ellipse');
    assert.notEqual(ellipse.rx, ellipse.ry);
    assert.equal(circle.rx, circle.ry);

    const text = records[9];
    assert.equal(text.type, 'IText');
    assert.equal(text.driftpadKind, 'text');
    assert.equal(text.driftpadColorToken, 'sage');
    assert.equal(text.text, 'Hi');

    const magnets = records.slice(10, 12);
    assert.deepEqual(magnets.map((r) => r.driftpadMagnet), ['star', 'heart']);
    for (const magnet of magnets) {
      assert.equal(magnet.type, 'Group');
      assert.equal(magnet.driftpadKind, 'magnet');
      assert.equal(magnet.objects.length, 3);
    }

    const eraser = records[12];
    assert.equal(eraser.type, 'Path');
    assert.equal(eraser.globalCompositeOperation, 'destination-out');
    assert.equal(eraser.strokeWidth, 10);
    assert.equal(eraser.driftpadBrushKind, undefined);

    // Strokes last: a brush that falls back to a vector path names its reason on the console.
    const strokes = records.slice(0, 5);
    const warnings = await app.execute('return window.__e2eWarnings');
    assert.deepEqual(strokes.map((r) => r.driftpadBrushKind), brushes, `console warnings: ${warnings.join(' | ')}`);
    assert.deepEqual(strokes.map((r) => r.type), ['Path', 'Image', 'Image', 'Image', 'Path']);
    for (const r of strokes) {
      assert.equal(r.driftpadKind, 'stroke');
      assert.equal(r.driftpadColorToken, 'sage');
      assert.equal(r.driftpadColor, '#4d735c');
    }
  });
});
