// Presenting benchmark, in the running application: a 2,000-object drawing shown
// in the audience window while a group of 50 objects is dragged through the
// editor's own pointer handling. Prints the bytes per published message, the
// messages per second (and the shortest gap between two publishes, against the
// 16.7 ms display frame), and the latency from a drag step in the editor to the
// audience window showing it (p50/p95, the next frame after the apply). Beside
// them, the bare floor measured in the same run: a message of the same size
// sent through the same channel to the same page and timed to that page's next
// frame, with no editor work before it and no scene work after it.
// Needs a display: xvfb-run -a dbus-run-session node bench/present/run.mjs [--steps N] [--lan]
// With --lan the show goes to a viewer page in Chromium and 200 HTTP viewers on loopback (lan.mjs).
import { readFileSync } from 'node:fs';
import { App, appdataWith, blankStartSettings } from '../../tests/e2e/lib/app.mjs';
import { rendering } from '../lib/app-page.mjs';
import { cpuNow, cpuSince } from '../lib/cpu-time.mjs';

const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const STEPS = argument('--steps', 60);
const FLOOR_MESSAGES = 60;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
};
const loadavg = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// The editor: 2,000 rectangles, strokes and texts in a grid, fitted; the first 50 selected.
const SETUP_EDITOR = `
  const engine = window.__quillmarkEngine;
  const objects = [];
  for (let i = 0; i < 2000; i++) {
    const x = (i % 50) * 26, y = Math.floor(i / 50) * 26;
    const id = crypto.randomUUID();
    if (i % 3 === 0) objects.push({ type: 'Rect', left: x, top: y, width: 20, height: 20, fill: '#8fd3c1', stroke: '#2f6f62', strokeWidth: 2, driftpadId: id, driftpadKind: 'shape' });
    else if (i % 3 === 1) objects.push({ type: 'Path', left: x, top: y, path: [['M', 0, 0], ['Q', 5, 10, 10, 5], ['L', 20, 15]], fill: null, stroke: '#252c2a', strokeWidth: 3, driftpadId: id, driftpadKind: 'stroke', driftpadBrushKind: 'normal' });
    else objects.push({ type: 'Textbox', left: x, top: y, width: 24, text: 'ab', fontSize: 10, fill: '#252c2a', driftpadId: id, driftpadKind: 'text' });
  }
  const doc = { version: 4, json: { version: '7.4.0', objects }, viewport: { zoom: 1, x: 0, y: 0 }, background: 'paper' };
  await engine.replaceDocument(doc);
  engine.fitContent();
  engine.setTool('select');
  engine.select(engine.canvas.getObjects().slice(0, 50));
  return engine.canvas.getObjects().length;`;

// Logs every publish (revision, start time, bytes) in the editor.
const WATCH_PUBLISHES = `
  const controller = window.__quillmarkPresentation;
  const host = controller.parts.host;
  const call = host.call;
  window.__benchPublishes = [];
  window.__benchBuilds = [];
  window.__benchSnapshots = [];
  const engine = window.__quillmarkEngine;
  const snapshot = engine.audienceFrame.bind(engine);
  engine.audienceFrame = () => {
    const t = performance.now();
    const jpeg = snapshot();
    window.__benchSnapshots.push(performance.now() - t);
    return jpeg;
  };
  const builder = controller.builder;
  const build = builder.build.bind(builder);
  window.__benchBuildStarts = {};
  builder.build = (...args) => {
    const t = performance.now();
    const update = build(...args);
    window.__benchBuilds.push(performance.now() - t);
    if (update) window.__benchBuildStarts[update.revision] = performance.timeOrigin + t;
    return update;
  };
  host.call = (command, args) => {
    if (command === 'publish_audience_update') {
      const entry = { revision: args.update.revision, t: performance.timeOrigin + performance.now(), bytes: JSON.stringify(args.update).length };
      window.__benchPublishes.push(entry);
      const answer = call(command, args);
      answer.finally(() => { entry.answered = performance.timeOrigin + performance.now(); }).catch(() => {});
      return answer;
    }
    return call(command, args);
  };
  return true;`;

// The audience: for each revision when it arrived, when its apply ran, and when
// it was on screen (the frame after the first scene render that drew it); and
// when each bare message arrived.
const WATCH_AUDIENCE = `
  const stage = window.__quillmarkAudience;
  const receive = stage.receive.bind(stage);
  const layer = stage.layer;
  const apply = layer.apply.bind(layer);
  const scene = stage.scene;
  const render = scene.renderAll.bind(scene);
  const stamp = () => performance.timeOrigin + performance.now();
  window.__benchArrived = {};
  window.__benchApplied = {};
  window.__benchRenders = [];
  window.__benchShown = {};
  window.__benchFloor = {};
  let waiting = [];
  stage.receive = (m) => {
    if (m && m.benchFloor !== undefined) {
      requestAnimationFrame(() => { window.__benchFloor[m.benchFloor] = stamp(); });
      return;
    }
    if (m && typeof m.revision === 'number') window.__benchArrived[m.revision] = stamp();
    receive(m);
  };
  layer.apply = async (m, current) => {
    const start = stamp();
    const change = await apply(m, current);
    window.__benchApplied[m.revision] = [start, stamp()];
    waiting.push(m.revision);
    return change;
  };
  scene.renderAll = () => {
    const start = stamp();
    const drawn = waiting;
    waiting = [];
    render();
    window.__benchRenders.push([start, stamp(), drawn.length]);
    requestAnimationFrame(() => { const t = stamp(); for (const r of drawn) window.__benchShown[r] = t; });
  };
  return true;`;

// Drags the selection with pointer events through the editor's canvas, one step per frame.
const DRAG = `
  const steps = arguments[0];
  const engine = window.__quillmarkEngine;
  const canvas = engine.canvas;
  const box = canvas.upperCanvasEl.getBoundingClientRect();
  const centre = canvas.getActiveObject().getCenterPoint();
  const v = canvas.viewportTransform;
  let x = box.left + centre.x * v[0] + v[4], y = box.top + centre.y * v[3] + v[5];
  const fire = (type) => canvas.upperCanvasEl.dispatchEvent(new PointerEvent(type, {
    pointerId: 1, pointerType: 'mouse', isPrimary: true, button: type === 'pointermove' ? -1 : 0,
    buttons: type === 'pointerup' ? 0 : 1, clientX: x, clientY: y, bubbles: true, cancelable: true, composed: true }));
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  window.__benchSteps = [];
  canvas.setActiveObject(canvas.getActiveObject());
  fire('pointerdown');
  await frame();
  for (let i = 0; i < steps; i++) {
    x += 2; y += (i % 20 < 10 ? 1 : -1);
    window.__benchSteps.push(performance.timeOrigin + performance.now());
    fire('pointermove');
    await frame();
  }
  fire('pointerup');
  for (let i = 0; i < 30; i++) await frame();
  return window.__benchSteps.length;`;

// The floor: a message of the same size through the same channel, one per frame, none in flight together.
const FLOOR = `
  const [count, bytes] = arguments;
  const showId = window.__benchShowId;
  const sent = [];
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const pad = 'x'.repeat(Math.max(0, bytes - 60));
  for (let i = 0; i < count; i++) {
    sent.push(performance.timeOrigin + performance.now());
    await window.__benchInvoke('publish_audience_update', { id: showId, update: { revision: 1, reset: false, benchFloor: i, pad } });
    await frame();
  }
  return sent;`;

async function main() {
  // On a blank drawing, as the user presents: launched on the start screen, the
  // drawing would sit under it and every frame would repaint its cards as well.
  const appdata = appdataWith(blankStartSettings());
  const app = await App.start({ appdata, env: { QUILLMARK_RENDERING: rendering } });
  try {
    await app.setScriptTimeout(10 * 60_000);
    const before = loadavg();
    const main = await app.currentHandle();
    const objects = await app.execute(`return (async () => { ${SETUP_EDITOR} })()`);
    const size = await app.execute('const c = window.__quillmarkEngine.canvas; return [c.width, c.height, devicePixelRatio]');
    // The editor's own cost: the same drag with no show running, frame to frame.
    await app.execute(`return (async () => { ${DRAG} })()`, [STEPS]);
    const bareSteps = await app.execute('return window.__benchSteps');
    const bareFrames = bareSteps.slice(1).map((t, i) => t - bareSteps[i]);
    await app.execute('window.__quillmarkEngine.select(window.__quillmarkEngine.canvas.getObjects().slice(0, 50)); return true');
    const status = await app.execute('return window.__quillmarkPresentation.start("local")');
    if (!status.active) throw new Error(`the show did not start: ${JSON.stringify(status)}`);
    await app.execute(WATCH_PUBLISHES);
    // The show's id, for the floor's messages (the host ignores other ids).
    await app.execute('window.__benchShowId = window.__quillmarkPresentation.session.id; return true');
    const audience = await app.switchToPage('audience.html');
    await app.waitFor(() => app.execute('return !!window.__quillmarkAudience && !document.querySelector("#audience-stage").hidden'), { what: 'the audience stage', timeout: 60000 });
    await app.waitFor(async () => (await app.execute('return window.__quillmarkAudience.scene.getObjects().length')) === objects,
      { what: 'the baseline on the audience', timeout: 60000 });
    await app.execute(WATCH_AUDIENCE);
    await app.switchTo(main);

    const cpuBefore = cpuNow(app.driver.pid);
    const started = Date.now();
    await app.execute(`return (async () => { ${DRAG} })()`, [STEPS]);
    const dragSeconds = (Date.now() - started) / 1000;
    const cpuAfter = cpuNow(app.driver.pid);
    const steps = await app.execute('return window.__benchSteps');
    const publishes = await app.execute('return window.__benchPublishes');
    const builds = await app.execute('return window.__benchBuilds');
    const buildStarts = await app.execute('return window.__benchBuildStarts');
    const snapshots = await app.execute('return window.__benchSnapshots');
    await app.switchTo(audience);
    await new Promise((r) => setTimeout(r, 1000));
    const shown = await app.execute('return window.__benchShown');
    const arrived = await app.execute('return window.__benchArrived');
    const appliedAt = await app.execute('return window.__benchApplied');
    const renders = await app.execute('return window.__benchRenders');
    // The audience's own cost: one full redraw of the scene it holds.
    const audienceRender = await app.execute(`const scene = window.__quillmarkAudience.scene; const times = [];
      for (let i = 0; i < 5; i++) { const t = performance.now(); scene.renderAll(); times.push(performance.now() - t); }
      return times;`);
    // The audience's bare paint: one pixel of its scene canvas changed, to the next frame.
    const paintFloor = await app.execute(`return (async () => {
      const ctx = window.__quillmarkAudience.scene.getContext();
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const times = [];
      for (let i = 0; i < 30; i++) {
        await frame();
        ctx.fillStyle = i % 2 ? '#000' : '#fff';
        const t = performance.now();
        ctx.fillRect(0, 0, 1, 1);
        await frame();
        times.push(performance.now() - t);
      }
      return times;
    })()`);
    await app.switchTo(main);
    const frames = steps.slice(1).map((t, i) => t - steps[i]);

    // Latency of each drag step: to the first revision published after it being on screen.
    const latencies = [];
    for (const t of steps) {
      const publish = publishes.find((p) => p.t >= t && shown[p.revision]);
      if (publish) latencies.push(shown[publish.revision] - t);
    }
    // Where each step's latency goes, on the revision that showed it.
    const split = { editor: [], build: [], hop: [], queue: [], apply: [], toRender: [], render: [], toFrame: [] };
    for (const t of steps) {
      const publish = publishes.find((p) => p.t >= t && shown[p.revision]);
      if (!publish) continue;
      const r = publish.revision;
      const built = buildStarts[r];
      const [applyStart, applyEnd] = appliedAt[r] ?? [NaN, NaN];
      const drawn = renders.find(([start, end]) => start >= applyEnd && end <= shown[r]) ?? [NaN, NaN];
      split.editor.push(built - t);
      split.build.push(publish.t - built);
      split.hop.push(arrived[r] - publish.t);
      split.queue.push(applyStart - arrived[r]);
      split.apply.push(applyEnd - applyStart);
      split.toRender.push(drawn[0] - applyEnd);
      split.render.push(drawn[1] - drawn[0]);
      split.toFrame.push(shown[r] - drawn[1]);
    }
    const dragRenders = renders.filter(([start]) => start >= steps[0]);
    const inDrag = publishes.filter((p) => p.t >= steps[0] && p.t <= steps.at(-1) + 50);
    const gaps = inDrag.slice(1).map((p, i) => p.t - inDrag[i].t);
    const bytes = inDrag.map((p) => p.bytes);

    // The floor, in the same run and the same windows.
    await app.execute(`window.__benchInvoke = (cmd, args) => window.webkit.messageHandlers.host.postMessage({ cmd, args }); return true;`);
    const sent = await app.execute(`return (async () => { ${FLOOR} })()`, [FLOOR_MESSAGES, Math.round(percentile(bytes, 0.5))]);
    await app.switchTo(audience);
    await new Promise((r) => setTimeout(r, 1000));
    const floorShown = await app.execute('return window.__benchFloor');
    const floor = sent.map((t, i) => (floorShown[i] ? floorShown[i] - t : NaN)).filter(Number.isFinite);
    const after = loadavg();

    const f = (v) => v.toFixed(1).padStart(7);
    console.log(`present bench: ${objects} objects, a group of 50 dragged for ${steps.length} frames; the application's editor and audience window (WebKitGTK, painted on the ${rendering.toUpperCase()}), editor canvas ${size[0]}x${size[1]}, dpr ${size[2]}`);
    const cpu = cpuSince(cpuBefore, cpuAfter);
    console.log(`machine load (1/5/15 min): before ${before}, after ${after}`);
    console.log(`CPU over the ${dragSeconds.toFixed(1)} s drag: web processes ${cpu.web.toFixed(0)} ms (editor and audience page threads ${cpu.page.toFixed(0)} ms), UI process ${cpu.ui.toFixed(0)} ms, X ${cpu.x.toFixed(0)} ms`);
    console.log(`bytes per published message    p50 ${f(percentile(bytes, 0.5))}  p95 ${f(percentile(bytes, 0.95))}  max ${f(Math.max(...bytes))}`);
    console.log(`messages per second            ${f(inDrag.length / dragSeconds)}  (${inDrag.length} messages, ${steps.length} drag frames in ${dragSeconds.toFixed(2)} s)`);
    console.log(`gap between publish starts     min ${f(Math.min(...gaps))}  p50 ${f(percentile(gaps, 0.5))} ms  (one frame: 16.7 ms; at most one publish per frame)`);
    console.log(`editor → audience window       p50 ${f(percentile(latencies, 0.5))}  p95 ${f(percentile(latencies, 0.95))} ms  (target p95 < 50; ${latencies.length} steps)`);
    const line = (label, values) => console.log(`  ${label.padEnd(44)} p50 ${f(percentile(values.filter(Number.isFinite), 0.5))}  p95 ${f(percentile(values.filter(Number.isFinite), 0.95))} ms`);
    console.log('where a step\'s latency goes (on the revision that showed it):');
    line('editor: drag step → build starts', split.editor);
    line('editor: build and hand to the channel', split.build);
    line('channel: publish → arrives in the audience', split.hop);
    line('audience: waits for its apply', split.queue);
    line('audience: apply', split.apply);
    line('audience: applied → render starts', split.toRender);
    line('audience: render', split.render);
    line('audience: rendered → next frame', split.toFrame);
    console.log(`audience scene renders in the drag: ${dragRenders.length}, drawing ${dragRenders.reduce((n, r) => n + r[2], 0)} revisions; render p50 ${f(percentile(dragRenders.map((r) => r[1] - r[0]), 0.5))} ms`);
    console.log(`building one message (editor)   p50 ${f(percentile(builds, 0.5))}  p95 ${f(percentile(builds, 0.95))} ms  (${builds.length} builds)`);
    console.log(`recorder snapshot (editor)      p50 ${f(percentile(snapshots, 0.5))}  max ${f(Math.max(0, ...snapshots))} ms  (${snapshots.length} taken, at most one per 400 ms)`);
    console.log(`drag frame to frame, showing      p50 ${f(percentile(frames, 0.5))}  p95 ${f(percentile(frames, 0.95))} ms`);
    console.log(`floor: the same drag, no show     p50 ${f(percentile(bareFrames, 0.5))}  p95 ${f(percentile(bareFrames, 0.95))} ms`);
    console.log(`floor: the audience redrawing its 2,000 objects once   p50 ${f(percentile(audienceRender, 0.5))} ms`);
    console.log(`floor: the audience repainting after a one-pixel change, to the next frame   p50 ${f(percentile(paintFloor, 0.5))}  p95 ${f(percentile(paintFloor, 0.95))} ms`);
    console.log(`floor: same-size message, same channel, to the next frame   p50 ${f(percentile(floor, 0.5))}  p95 ${f(percentile(floor, 0.95))} ms  (${floor.length} messages)`);
  } finally {
    await app.stop();
  }
}

if (process.argv.includes('--lan')) {
  const { runLan } = await import('./lan.mjs');
  await runLan({ SETUP_EDITOR, WATCH_PUBLISHES, DRAG, STEPS, percentile, loadavg });
} else {
  await main();
}
