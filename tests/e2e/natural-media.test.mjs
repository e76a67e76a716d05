import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { withApp, appdataWith, blankStartSettings } from './lib/app.mjs';

// Pencil and wash in the real web view: the live preview draws with WebGL2 on
// a page canvas, and a stroke drawn twice with the same seed leaves the same
// pixels. The strokes are pointer events dispatched one per display frame, so
// both passes see exactly the same samples (X input may coalesce differently
// from run to run); drawing-tools.test.mjs covers real X input.



/**
 * Draws a wave with the given brush and seed, waits for the stroke's object
 * and returns what it became, the ink the preview showed mid-stroke, and the
 * pixels of the image.
 */
const DRAW = `
  const [kind, seedValue] = arguments;
  const engine = window.__quillmarkEngine;
  const canvas = engine.canvas;
  const upper = canvas.upperCanvasEl;
  const box = upper.getBoundingClientRect();
  const fire = (type, i) => upper.dispatchEvent(new PointerEvent(type, {
    pointerId: 7, pointerType: 'pen', isPrimary: true, button: type === 'pointermove' ? -1 : 0,
    buttons: type === 'pointerup' ? 0 : 1, pressure: type === 'pointerup' ? 0 : 0.35 + 0.3 * Math.sin(i / 7),
    clientX: box.left + 120 + i * 4, clientY: box.top + 200 + Math.sin(i / 6) * 40,
    bubbles: true, cancelable: true, composed: true,
  }));
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const topInk = () => {
    const ctx = canvas.contextTop;
    const data = ctx.getImageData(0, 0, ctx.canvas.width, ctx.canvas.height).data;
    let n = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i]) n++;
    return n;
  };
  return (async () => {
    engine.style.brushKind = kind;
    const before = canvas.getObjects().length;
    const random = Math.random;
    // The stroke draws its seed from Math.random at the press.
    Math.random = () => seedValue;
    try { fire('pointerdown', 0); } finally { Math.random = random; }
    let previewInk = 0;
    for (let i = 1; i <= 80; i++) {
      fire('pointermove', i);
      await frame();
      if (i === 60) previewInk = topInk();
    }
    fire('pointerup', 80);
    const end = performance.now() + 10000;
    while (canvas.getObjects().length === before && performance.now() < end) await frame();
    const object = canvas.getObjects()[before];
    if (!object) return { error: 'no object' };
    const result = { type: object.type, brush: object.driftpadBrushKind, left: object.left, top: object.top, previewInk };
    if (object.type !== 'image') return result;
    const element = object.getElement();
    const pixels = document.createElement('canvas');
    ({ width: pixels.width, height: pixels.height } = object.getOriginalSize());
    const ctx = pixels.getContext('2d');
    ctx.drawImage(element, 0, 0);
    const data = ctx.getImageData(0, 0, pixels.width, pixels.height).data;
    let inked = 0;
    let hash = 2166136261;
    for (let i = 0; i < data.length; i++) {
      hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
      if (i % 4 === 3 && data[i]) inked++;
    }
    return { ...result, width: pixels.width, height: pixels.height, inked, hash };
  })();`;

test('pencil and wash strokes render on WebGL2 and repeat their pixels for the same seed', async (t) => {
  await withApp(t, { appdata: appdataWith(blankStartSettings()) }, async (app) => {
    await app.waitFor(() => app.execute('return !!window.__quillmarkEngine && window.__quillmarkEngine.tool === "pen"'),
      { what: 'the editor with the pen' });
    await app.execute(`window.__e2eWarnings = [];
      const warn = console.warn.bind(console);
      console.warn = (...args) => { window.__e2eWarnings.push(args.map(String).join(' ')); warn(...args); };`);
    await app.setScriptTimeout(60000);
    const undo = () => app.execute('return window.__quillmarkEngine.undo().then(() => window.__quillmarkEngine.canvas.getObjects().length)');

    for (const kind of ['pencil', 'watercolor']) {
      const first = await app.execute(DRAW, [kind, 0.25]);
      const warnings = await app.execute('return window.__e2eWarnings');
      assert.deepEqual(warnings, [], `${kind}: no fallback`);
      assert.equal(first.type, 'image', `${kind} leaves an image`);
      assert.equal(first.brush, kind);
      assert.ok(first.previewInk > 200, `${kind}: the preview showed ink while drawing (${first.previewInk} pixels)`);
      assert.ok(first.inked > 1000, `${kind}: the image holds the stroke (${first.inked} pixels)`);
      await app.screenshot(`natural-media-${kind}`);
      assert.equal(await undo(), 0);

      const again = await app.execute(DRAW, [kind, 0.25]);
      assert.deepEqual({ ...again, previewInk: 0 }, { ...first, previewInk: 0 }, `${kind}: the same seed gives the same pixels`);
      assert.equal(await undo(), 0);

      const other = await app.execute(DRAW, [kind, 0.75]);
      assert.equal(other.type, 'image');
      assert.notEqual(other.hash, first.hash, `${kind}: another seed gives other pixels`);
      assert.equal(await undo(), 0);
    }
  });
});
