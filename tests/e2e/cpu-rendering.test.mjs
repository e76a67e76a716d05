import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withApp, appdataWith, blankStartSettings } from './lib/app.mjs';

// Pages painted on the CPU, as on machines without a GPU. Automated runs
// composite by default (WebDriver screenshots need it), so this one asks for
// the CPU path and checks the page itself instead of screenshots.

test('painted on the CPU, the editor boots, draws a stroke from real input and pans', async (t) => {
  const appdata = appdataWith(blankStartSettings());
  await withApp(t, { appdata, env: { QUILLMARK_RENDERING: 'cpu' } }, async (app) => {
    await app.waitFor(() => app.execute('return !!window.__quillmarkEngine && window.__quillmarkEngine.tool === "pen"'), { what: 'the pen' });
    const title = await app.execute('return document.title');
    await app.activate(title);
    await app.execute(`window.addEventListener('pointermove', (e) => { window.__seen = [e.clientX, e.clientY]; }, true);`);
    await app.pointer([{ move: [400, 300], pause: 50 }, { move: [401, 301], pause: 100 }], title);
    const seen = await app.waitFor(() => app.execute('return window.__seen'), { what: 'the pointer in the page' });
    const at = (x, y) => [x - (seen[0] - 401), y - (seen[1] - 301)];
    const steps = [{ move: at(300, 300) }, { down: 1, pause: 30 }];
    for (let i = 1; i <= 20; i++) steps.push({ move: at(300 + i * 12, 300 + Math.round(Math.sin(i / 3) * 20)), pause: 8 });
    steps.push({ up: 1, pause: 80 });
    await app.pointer(steps, title);
    await app.waitFor(() => app.execute('return window.__quillmarkEngine.canvas.getObjects().length === 1'), { what: 'the stroke' });

    // The stroke's ink reached the canvas bitmap the page paints from.
    const inked = () => app.execute(`
      const engine = window.__quillmarkEngine;
      engine.canvas.renderAll();
      const ratio = engine.canvas.getRetinaScaling();
      const box = engine.canvas.getObjects()[0].getBoundingRect();
      const v = engine.view;
      const x = Math.floor((box.left * v.zoom + v.x) * ratio), y = Math.floor((box.top * v.zoom + v.y) * ratio);
      const w = Math.max(1, Math.ceil(box.width * v.zoom * ratio)), h = Math.max(1, Math.ceil(box.height * v.zoom * ratio));
      const data = engine.canvas.getContext().getImageData(x, y, w, h).data;
      let ink = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 128) ink++;
      return ink;`);
    assert.ok((await inked()) > 100, 'the stroke is drawn on the canvas');

    // A wheel step pans the view under real input.
    const before = await app.execute('return window.__quillmarkEngine.view');
    await app.pointer([{ move: at(600, 400) }, { wheel: 'down', repeat: 3 }], title);
    await app.waitFor(async () => (await app.execute('return window.__quillmarkEngine.view')).y !== before.y, { what: 'the view to pan' });
    assert.ok((await inked()) > 100, 'the stroke is still drawn after panning');
  });
});
