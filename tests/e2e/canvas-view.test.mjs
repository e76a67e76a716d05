import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withApp, sleep, appdataWith, blankStartSettings } from './lib/app.mjs';
import { decodePng } from './lib/png.mjs';

// The editor's canvas under real X input (wheel, Ctrl+wheel, Space-drag) and every
// paper on screen in light and dark, with screenshots in tests/e2e/artifacts.

const SETTINGS = blankStartSettings();
const PAPERS = ['paper', 'grid', 'white', 'watercolor', 'linen', 'kraft', 'engineering', 'blueprint', 'slate', 'notebook', 'crosshair', 'manuscript'];


const view = (app) => app.execute('return window.__quillmarkEngine.view');
const windowTitle = (app) => app.execute('return document.title');

async function bootEditor(app) {
  await app.waitFor(() => app.execute('return !!window.__quillmarkEngine && !!window.__quillmarkEngine.canvas.upperCanvasEl.offsetParent'),
    { what: 'the editor canvas' });
  await app.activate(await windowTitle(app));
  // Every wheel and pointer event the canvas sees, for aiming and for the anchor of a zoom.
  await app.execute(`window.__e2eInput = [];
    const el = window.__quillmarkEngine.canvas.wrapperEl;
    for (const type of ['wheel', 'pointerdown', 'pointerup']) {
      el.addEventListener(type, (e) => window.__e2eInput.push({ type, x: e.clientX, y: e.clientY, ctrl: e.ctrlKey, deltaY: e.deltaY, deltaMode: e.deltaMode }), true);
    }
    window.__e2eViews = [];
    window.addEventListener('driftpad:view', (e) => window.__e2eViews.push(e.detail));`);
  return app.execute(`const r = window.__quillmarkEngine.canvas.upperCanvasEl.getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };`);
}

const takeInput = (app) => app.execute('const seen = window.__e2eInput; window.__e2eInput = []; return seen;');

/** Mean colour of a square patch of the screenshot. */
function patchMean(png, cx, cy, half = 6) {
  const sum = [0, 0, 0];
  let n = 0;
  for (let y = cy - half; y <= cy + half; y++) {
    for (let x = cx - half; x <= cx + half; x++) {
      png.pixel(x, y).forEach((v, i) => (sum[i] += v));
      n++;
    }
  }
  return sum.map((v) => v / n);
}

const parseColor = (css) => css.match(/[\d.]+/g).slice(0, 3).map(Number);
const distance = (a, b) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));
const close = (a, b, what, eps = 1e-6) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} ≠ ${b}`);

test('the canvas view follows real wheel, Ctrl+wheel and Space-drag input', async (t) => {
  await withApp(t, { appdata: appdataWith(SETTINGS) }, async (app) => {
    const canvas = await bootEditor(app);
    assert.deepEqual(await view(app), { zoom: 1, x: 0, y: 0 });
    assert.equal(await app.execute('return window.__quillmarkEngine.background'), 'paper', 'the default paper');
    const paper = await app.execute(`const el = window.__quillmarkEngine.paperElement; const s = getComputedStyle(el);
      return { paper: el.dataset.paper, color: s.backgroundColor, image: s.backgroundImage };`);
    assert.equal(paper.paper, 'paper');
    assert.deepEqual(parseColor(paper.color), [0xfb, 0xfb, 0xfc]);
    assert.match(paper.image, /radial-gradient/, 'the paper shows its dots');
    const objects = await app.execute('return window.__quillmarkEngine.canvas.getObjects().length');
    const title = await windowTitle(app);
    const centre = [canvas.x + Math.round(canvas.width / 2), canvas.y + Math.round(canvas.height / 2)];

    // A plain wheel scrolls: down moves the content up, with the zoom untouched.
    await app.pointer([{ move: centre, pause: 100 }, { wheel: 'down', repeat: 3, pause: 300 }], title);
    const scrolled = await app.waitFor(async () => ((await view(app)).y < 0 ? view(app) : null), { what: 'the wheel to pan' });
    const wheels = (await takeInput(app)).filter((e) => e.type === 'wheel');
    assert.ok(wheels.length >= 1 && wheels.every((w) => w.deltaY > 0 && !w.ctrl), JSON.stringify(wheels));
    assert.equal(scrolled.zoom, 1);
    assert.equal(scrolled.x, 0);
    await app.pointer([{ wheel: 'up', repeat: 3, pause: 300 }], title);
    await app.waitFor(async () => (await view(app)).y === 0, { what: 'the wheel back up' });
    await takeInput(app);
    const announced = await app.execute('return window.__e2eViews.at(-1)');
    assert.deepEqual(announced, { zoom: 1, x: 0, y: 0, gridSize: announced.gridSize }, 'driftpad:view tells the view');

    // Ctrl+wheel up zooms in around the pointer: the scene point under it stays put.
    const aim = [canvas.x + Math.round(canvas.width * 0.3), canvas.y + Math.round(canvas.height * 0.7)];
    const before = await view(app);
    await app.pointer([{ move: aim, pause: 100 }, { keydown: 'ctrl', pause: 50 }, { wheel: 'up', repeat: 2, pause: 300 }, { keyup: 'ctrl', pause: 100 }], title);
    const zoomed = await app.waitFor(async () => ((await view(app)).zoom > 1 ? view(app) : null), { what: 'Ctrl+wheel to zoom' });
    const ctrlWheels = (await takeInput(app)).filter((e) => e.type === 'wheel');
    assert.ok(ctrlWheels.length >= 1 && ctrlWheels.every((w) => w.ctrl && w.deltaY < 0), JSON.stringify(ctrlWheels));
    const expectedZoom = ctrlWheels.reduce((z, w) => z * 0.999 ** w.deltaY, before.zoom);
    close(zoomed.zoom, expectedZoom, 'zoom is 0.999^delta per wheel event', 1e-9);
    const anchor = [ctrlWheels[0].x - canvas.x, ctrlWheels[0].y - canvas.y];
    for (const axis of [0, 1]) {
      const key = axis === 0 ? 'x' : 'y';
      close((anchor[axis] - zoomed[key]) / zoomed.zoom, (anchor[axis] - before[key]) / before.zoom, `scene ${key} under the pointer`, 1e-6);
    }
    // The paper follows: its grid step is the zoomed one.
    const step = await app.execute("return window.__quillmarkEngine.paperElement.style.getPropertyValue('--paper-step')");
    close(parseFloat(step), (await app.execute('return window.__quillmarkEngine.gridSize')), 'paper step');

    // Space-drag pans by exactly the pointer's travel and draws nothing.
    const start = await view(app);
    const from = [canvas.x + 300, canvas.y + 250];
    await app.pointer([
      { move: from, pause: 100 }, { keydown: 'space', pause: 150 }, { down: 1, pause: 80 },
      ...Array.from({ length: 10 }, (_, i) => ({ move: [from[0] + 12 * (i + 1), from[1] + 7 * (i + 1)], pause: 25 })),
      { up: 1, pause: 100 }, { keyup: 'space', pause: 150 },
    ], title);
    const presses = await takeInput(app);
    const down = presses.find((e) => e.type === 'pointerdown');
    const up = presses.find((e) => e.type === 'pointerup');
    assert.ok(down && up, `the drag reached the canvas: ${JSON.stringify(presses)}`);
    const panned = await view(app);
    assert.equal(panned.zoom, start.zoom);
    close(panned.x - start.x, up.x - down.x, 'horizontal pan');
    close(panned.y - start.y, up.y - down.y, 'vertical pan');
    assert.ok(panned.x - start.x >= 100, `the pan moved: ${JSON.stringify([start, panned])}`);
    assert.equal(await app.execute('return window.__quillmarkEngine.canvas.getObjects().length'), objects, 'Space-drag drew nothing');
    // With Space released a plain drag is the pen again, not a pan.
    await app.pointer([{ move: from, pause: 50 }, { down: 1, pause: 50 }, { move: [from[0] + 60, from[1] + 20], pause: 50 }, { move: [from[0] + 120, from[1] + 40], pause: 50 }, { up: 1, pause: 200 }], title);
    assert.deepEqual(await view(app), panned, 'a plain drag leaves the view');
    await app.waitFor(async () => (await app.execute('return window.__quillmarkEngine.canvas.getObjects().length')) === objects + 1,
      { what: 'the plain drag to draw a stroke' });
    await app.screenshot('canvas-view-after-input');
  });
});

test('every paper on screen in light and dark', async (t) => {
  await withApp(t, { appdata: appdataWith(SETTINGS) }, async (app) => {
    const canvas = await bootEditor(app);
    // Sample the paper far from the corner light some papers have at 30 % / 20 %.
    const sample = [canvas.x + Math.round(canvas.width * 0.85), canvas.y + Math.round(canvas.height * 0.85)];
    const seen = {};
    for (const appearance of ['light', 'dark']) {
      const saved = await app.invoke('save_settings', { settings: { ...SETTINGS, appearance } });
      assert.equal(saved.ok, true, JSON.stringify(saved));
      await app.waitFor(() => app.execute(`return window.__quillmarkEngine.appearance === '${appearance}'`), { what: `the editor in ${appearance}` });
      for (const paper of PAPERS) {
        await app.execute(`window.__quillmarkEngine.setBackground('${paper}')`);
        const shown = await app.execute(`const el = window.__quillmarkEngine.paperElement;
          return { paper: el.dataset.paper, appearance: el.dataset.appearance, color: getComputedStyle(el).backgroundColor };`);
        assert.deepEqual([shown.paper, shown.appearance], [paper, appearance]);
        await sleep(150);
        const file = await app.screenshot(`paper-${paper}-${appearance}`);
        const png = decodePng(file);
        const base = parseColor(shown.color);
        const onScreen = patchMean(png, sample[0], sample[1]);
        // Grain, dots and lines shift the patch a little; the canvas must not hide the paper.
        assert.ok(distance(onScreen, base) <= 40, `${paper}/${appearance}: screen ${onScreen.map(Math.round)} vs base ${base}`);
        seen[`${paper}/${appearance}`] = { base, onScreen };
      }
    }
    for (const paper of PAPERS) {
      assert.notDeepEqual(seen[`${paper}/light`].base, seen[`${paper}/dark`].base, `${paper} has a dark variant`);
    }
  });
});
