// The --lan run of bench/present: the same drag of 50 objects in a 2,000-object
// drawing, shown on the LAN (bound to loopback) to one real viewer page in
// Debian's Chromium while 200 HTTP viewers long-poll the same show. Prints the
// latency from a drag step in the editor to the viewer page's next frame after
// it applied the step (p50/p95), what the HTTP viewers received, and beside it
// the floor measured in the same run: a bare loopback server long-polled by a
// bare Chromium page and the same 200 pollers, a message of the same size from
// the poke to the page's next frame.
import { createServer, request as httpRequest, Agent } from 'node:http';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { App, appdataWith, blankStartSettings, repoRoot } from '../../tests/e2e/lib/app.mjs';
import { rendering } from '../lib/app-page.mjs';
import { readdirSync, readFileSync } from 'node:fs';
import { cpuNow, cpuSince, descendants } from '../lib/cpu-time.mjs';

const require = createRequire(join(repoRoot, 'pages', 'package.json'));
const { chromium } = require('playwright-core');

// --http-viewers N changes the classroom's size (0 leaves only the viewer page), to see what the pollers cost.
const viewersAt = process.argv.indexOf('--http-viewers');
const HTTP_VIEWERS = viewersAt > 0 ? Number(process.argv[viewersAt + 1]) : 200;
const FLOOR_MESSAGES = 60;

/** One GET over a shared keep-alive agent; resolves {status, headers, body}. */
function get(agent, url, headers) {
  return new Promise((resolve, reject) => {
    const req = httpRequest(url, { agent, headers }, (res) => {
      res.reusedSocket = req.reusedSocket;
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString('utf8') }));
      res.on('error', reject);
    });
    req.on('error', (error) => {
      error.reusedSocket = req.reusedSocket;
      reject(error);
    });
    req.end();
  });
}

/**
 * HTTP viewers: each long-polls `/scene` with its own viewer id, reads the JSON
 * and follows the revision, as the viewer page does without drawing.
 */
function httpViewers(base, token, count) {
  const agent = new Agent({ keepAlive: true, maxSockets: count + 8 });
  const state = { running: true, answers: 0, bytes: 0, errors: 0, errorKinds: new Map(), resets: 0, baselines: 0, revisions: new Array(count).fill(0), arrivals: new Map() };
  const loops = Array.from({ length: count }, async (_, i) => {
    const headers = { Authorization: `Bearer ${token}`, 'X-Viewer-Id': `bench-viewer-${i}` };
    while (state.running) {
      try {
        const res = await get(agent, `${base}/scene?since=${state.revisions[i]}&commentSeq=0`, headers);
        if (res.status === 403) break;
        state.answers += 1;
        if (res.status !== 200) continue;
        state.bytes += res.body.length;
        const arrived = Date.now();
        const messages = JSON.parse(res.body);
        if (messages[0]?.reset) state.baselines += 1;
        for (const m of messages) {
          const list = state.arrivals.get(m.revision);
          if (list) list.push(arrived);
          else state.arrivals.set(m.revision, [arrived]);
        }
        state.revisions[i] = messages.at(-1).revision;
      } catch (error) {
        // A kept-alive connection the server closed while this viewer was busy: ask again at once, as browsers do.
        if (error.code === 'ECONNRESET' && error.reusedSocket) {
          state.resets += 1;
          continue;
        }
        state.errors += 1;
        const kind = error.code ?? error.message;
        state.errorKinds.set(kind, (state.errorKinds.get(kind) ?? 0) + 1);
        await new Promise((r) => setTimeout(r, 250));
      }
    }
  });
  return { state, stop: async () => { state.running = false; await Promise.allSettled(loops); agent.destroy(); } };
}

// The viewer page: for each revision when its poll left and answered, when the
// answer was parsed, when its apply started and ended, and the frame after it.
const WATCH_VIEWER = () => {
  const { stage } = window.__quillmarkViewer;
  const stamp = () => performance.timeOrigin + performance.now();
  const apply = stage.applyScene.bind(stage);
  window.__benchShown = {};
  window.__benchHops = {};
  // A revision is on screen at the frame after the first render that follows its apply
  // (the stage draws at most once per animation frame, every change applied before it).
  let renders = 0;
  let unrendered = [];
  const showAtNextFrame = (revisions) => requestAnimationFrame(() => { for (const r of revisions) window.__benchShown[r] = stamp(); });
  stage.scene.on('after:render', () => {
    renders += 1;
    if (unrendered.length) showAtNextFrame(unrendered.splice(0));
  });
  stage.applyScene = async (m, current) => {
    const started = stamp();
    const rendersBefore = renders;
    await apply(m, current);
    const applied = stamp();
    Object.assign(window.__benchHops[m.revision] ??= {}, { started, applied });
    if (renders !== rendersBefore) showAtNextFrame([m.revision]);
    else unrendered.push(m.revision);
  };
  const fetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const left = stamp();
    const response = await fetch(input, init);
    if (!String(input).includes('/scene')) return response;
    const answered = stamp();
    const json = response.json.bind(response);
    response.json = async () => {
      const body = await json();
      const parsed = stamp();
      for (const m of Array.isArray(body) ? body : []) Object.assign(window.__benchHops[m.revision] ??= {}, { left, answered, parsed });
      return body;
    };
    return response;
  };
};

// The editor: when the host answered each publish, and the time spent in each
// reading of the editor while building messages.
const WATCH_REPLIES = `
  const source = window.__quillmarkPresentation.builder.source;
  window.__benchSource = {};
  for (const name of ['counter', 'order', 'changes', 'recordsOf', 'view', 'stroke']) {
    const read = source[name].bind(source);
    source[name] = (...args) => {
      const t = performance.now();
      const result = read(...args);
      window.__benchSource[name] = (window.__benchSource[name] ?? 0) + performance.now() - t;
      return result;
    };
  }
  const host = window.__quillmarkPresentation.parts.host;
  const call = host.call;
  window.__benchReplies = {};
  host.call = async (command, args) => {
    const result = await call(command, args);
    if (command === 'publish_audience_update') window.__benchReplies[args.update.revision] = performance.timeOrigin + performance.now();
    return result;
  };
  return true;`;

/**
 * Per process and thread name under `root` (and `root` itself): milliseconds on a CPU,
 * and milliseconds ready to run but waiting for one (the machine's other load).
 */
function threadCpu(root) {
  const read = (path) => { try { return readFileSync(path, 'utf8'); } catch { return ''; } };
  const out = new Map();
  for (const pid of [root, ...descendants(root)]) {
    const proc = read(`/proc/${pid}/comm`).trim();
    let tids = [];
    try { tids = readdirSync(`/proc/${pid}/task`); } catch {}
    for (const tid of tids) {
      const key = `${proc}/${read(`/proc/${pid}/task/${tid}/comm`).trim()}`;
      const [run, wait] = read(`/proc/${pid}/task/${tid}/schedstat`).split(' ').map((n) => Number(n || 0) / 1e6);
      const sum = out.get(key) ?? { run: 0, wait: 0 };
      out.set(key, { run: sum.run + (run || 0), wait: sum.wait + (wait || 0) });
    }
  }
  return out;
}
const threadCpuSince = (before, after) => [...after]
  .map(([k, v]) => [k, { run: v.run - (before.get(k)?.run ?? 0), wait: v.wait - (before.get(k)?.wait ?? 0) }])
  .filter(([, v]) => v.run >= 5).sort((a, b) => b[1].run - a[1].run);
const threadText = (list, count) => list.slice(0, count).map(([k, v]) => `${k} ${v.run.toFixed(0)} (waited ${v.wait.toFixed(0)})`).join(', ');

/** The floor: a bare loopback long-poll server, a bare page polling it, the same number of pollers. */
async function floor(browser, bytes, percentile) {
  const waiting = [];
  let message = null;
  let sequence = 0;
  const server = createServer((req, res) => {
    if (req.url === '/') {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end(`<!doctype html><script>
        window.__shown = {};
        (async () => { let since = 0; for (;;) { const r = await fetch('/poll?since=' + since, { cache: 'no-store' });
          const m = await r.json(); since = m.seq; requestAnimationFrame(() => { window.__shown[m.seq] = performance.timeOrigin + performance.now(); }); } })();
        </script>`);
      return;
    }
    const since = Number(new URL(req.url, 'http://x').searchParams.get('since'));
    const answer = () => { res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' }); res.end(message); };
    if (message && sequence > since) answer();
    else waiting.push(answer);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  const page = await browser.newPage();
  await page.goto(`${base}/`);
  const agent = new Agent({ keepAlive: true, maxSockets: HTTP_VIEWERS + 8 });
  let running = true;
  const pollers = Array.from({ length: HTTP_VIEWERS }, async () => {
    let since = 0;
    while (running) {
      const res = await get(agent, `${base}/poll?since=${since}`, {}).catch(() => null);
      if (res?.status === 200) since = JSON.parse(res.body).seq;
    }
  });
  const sent = [];
  const pad = 'x'.repeat(Math.max(0, bytes - 40));
  for (let i = 1; i <= FLOOR_MESSAGES; i++) {
    await new Promise((r) => setTimeout(r, 17));
    sequence = i;
    message = JSON.stringify({ seq: i, pad });
    sent[i] = Date.now();
    for (const answer of waiting.splice(0)) answer();
  }
  await new Promise((r) => setTimeout(r, 1000));
  const shown = await page.evaluate(() => window.__shown);
  running = false;
  sequence += 1;
  message = JSON.stringify({ seq: sequence });
  for (const answer of waiting.splice(0)) answer();
  await Promise.allSettled(pollers);
  agent.destroy();
  await page.close();
  server.closeAllConnections();
  server.close();
  const latencies = [];
  for (let i = 1; i <= FLOOR_MESSAGES; i++) if (shown[i]) latencies.push(shown[i] - sent[i]);
  return { p50: percentile(latencies, 0.5), p95: percentile(latencies, 0.95), count: latencies.length };
}

export async function runLan({ SETUP_EDITOR, WATCH_PUBLISHES, DRAG, STEPS, percentile, loadavg }) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
  });
  // On a blank drawing, as the user presents: launched on the start screen, the
  // drawing would sit under it and every frame would repaint its cards as well.
  const appdata = appdataWith(blankStartSettings());
  const app = await App.start({ appdata, env: { QUILLMARK_RENDERING: rendering } });
  let viewers = null;
  try {
    await app.setScriptTimeout(10 * 60_000);
    const before = loadavg();
    const objects = await app.execute(`return (async () => { ${SETUP_EDITOR} })()`);
    // The editor's own cost: the same drag with no show running, frame to frame.
    const bareThreadsBefore = threadCpu(app.driver.pid);
    await app.execute(`return (async () => { ${DRAG} })()`, [STEPS]);
    const bareThreads = threadCpuSince(bareThreadsBefore, threadCpu(app.driver.pid));
    const bareSteps = await app.execute('return window.__benchSteps');
    const bareFrames = bareSteps.slice(1).map((t, i) => t - bareSteps[i]);
    await app.execute('window.__quillmarkEngine.select(window.__quillmarkEngine.canvas.getObjects().slice(0, 50)); return true');
    const status = await app.execute('return (async () => window.__quillmarkPresentation.start("lan"))()');
    if (!status.active || !status.invitation) throw new Error(`the LAN show did not start: ${JSON.stringify(status)}`);
    await app.execute(WATCH_PUBLISHES);
    await app.execute(WATCH_REPLIES);
    const invitation = new URL(status.invitation);
    const base = `http://${invitation.host}`;
    const token = invitation.hash.slice(1);

    // The classroom joins: 200 HTTP viewers, then the real page.
    const joinStarted = Date.now();
    viewers = httpViewers(base, token, HTTP_VIEWERS);
    const deadline = Date.now() + 120_000;
    while (viewers.state.baselines < HTTP_VIEWERS && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    const joinSeconds = (Date.now() - joinStarted) / 1000;
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(status.invitation);
    await page.waitForFunction((n) => window.__quillmarkViewer?.stage.scene.getObjects().length === n, objects, { timeout: 120_000 });
    await page.evaluate(WATCH_VIEWER);
    const count = await app.execute('return (async () => (await window.__quillmarkPresentation.parts.host.call("show_stats")).viewerCount)()');

    const answersBefore = viewers.state.answers;
    const bytesBefore = viewers.state.bytes;
    const cpuBefore = cpuNow(app.driver.pid);
    const threadsBefore = new Map([...threadCpu(app.driver.pid), ...threadCpu(browser.process?.()?.pid ?? process.pid)]);
    await app.execute('window.__benchBuilds.length = 0; window.__benchSource = {}; return true');
    const selfBefore = process.cpuUsage();
    const started = Date.now();
    await app.execute(`return (async () => { ${DRAG} })()`, [STEPS]);
    const dragSeconds = (Date.now() - started) / 1000;
    const cpuAfter = cpuNow(app.driver.pid);
    const selfCpu = process.cpuUsage(selfBefore);
    const threadsAfter = new Map([...threadCpu(app.driver.pid), ...threadCpu(browser.process?.()?.pid ?? process.pid)]);
    await new Promise((r) => setTimeout(r, 1500));
    const steps = await app.execute('return window.__benchSteps');
    const publishes = await app.execute('return window.__benchPublishes');
    const shown = await page.evaluate(() => window.__benchShown);
    const hops = await page.evaluate(() => window.__benchHops);
    const replies = await app.execute('return window.__benchReplies');
    const sourceTimes = await app.execute('return window.__benchSource');
    const builds = await app.execute('return window.__benchBuilds');
    const arrivals = viewers.state.arrivals;
    const behind = viewers.state.revisions.filter((r) => r < publishes.at(-1).revision).length;
    const answers = viewers.state.answers - answersBefore;
    const received = viewers.state.bytes - bytesBefore;
    const errors = viewers.state.errors;
    const resets = viewers.state.resets;
    const viewerRender = await page.evaluate(() => {
      const { scene } = window.__quillmarkViewer.stage;
      const times = [];
      // Every object drawn, as a frame without the still bitmaps draws them.
      for (let i = 0; i < 5; i++) { const t = performance.now(); scene.renderCanvas(scene.getContext(), scene.getObjects()); times.push(performance.now() - t); }
      return times;
    });
    const errorKinds = [...viewers.state.errorKinds].map(([k, n]) => `${k} ×${n}`).join(', ');
    await viewers.stop();
    viewers = null;
    await app.execute('return (async () => { await window.__quillmarkPresentation.stop(); return true; })()');

    // Each drag step to the first revision published after it being on the viewer's screen, split at the publish.
    const latencies = [];
    const toPublish = [];
    const toScreen = [];
    for (const t of steps) {
      const publish = publishes.find((p) => p.t >= t && shown[p.revision]);
      if (!publish) continue;
      latencies.push(shown[publish.revision] - t);
      toPublish.push(publish.t - t);
      toScreen.push(shown[publish.revision] - publish.t);
    }
    const frames = steps.slice(1).map((t, i) => t - steps[i]);
    const bytes = publishes.filter((p) => p.t >= steps[0]).map((p) => p.bytes);
    const bare = await floor(browser, Math.round(percentile(bytes, 0.5)), percentile);
    const after = loadavg();

    const f = (v) => v.toFixed(1).padStart(7);
    const cpu = cpuSince(cpuBefore, cpuAfter);
    console.log(`present bench --lan: ${objects} objects, a group of 50 dragged for ${steps.length} frames in the application (WebKitGTK, ${rendering.toUpperCase()}); `
      + `shown on loopback to one viewer page in Debian's Chromium and ${HTTP_VIEWERS} HTTP viewers (host counted ${count})`);
    console.log(`machine load (1/5/15 min): before ${before}, after ${after}; ${HTTP_VIEWERS} HTTP viewers had the 2,000-object baseline after ${joinSeconds.toFixed(1)} s`);
    console.log(`CPU over the ${dragSeconds.toFixed(1)} s drag: web process ${cpu.web.toFixed(0)} ms (editor page thread ${cpu.page.toFixed(0)} ms), UI process with the LAN server ${cpu.ui.toFixed(0)} ms, X ${cpu.x.toFixed(0)} ms`);
    console.log(`bytes per published message     p50 ${f(percentile(bytes, 0.5))}  p95 ${f(percentile(bytes, 0.95))}  (${bytes.length} messages)`);
    console.log(`HTTP viewers during the drag    ${answers} answers, ${(received / 1e6).toFixed(1)} MB, ${errors} errors${errors ? ` (${errorKinds})` : ''}, ${resets} reused connections found closed and asked again, ${behind} behind the last revision at the end`);
    console.log(`editor → viewer page (Chromium) p50 ${f(percentile(latencies, 0.5))}  p95 ${f(percentile(latencies, 0.95))} ms  (target p95 < 100; ${latencies.length} steps)`);
    console.log(`  of which drag step → publish  p50 ${f(percentile(toPublish, 0.5))}  p95 ${f(percentile(toPublish, 0.95))} ms (the editor)`);
    console.log(`  of which publish → on screen  p50 ${f(percentile(toScreen, 0.5))}  p95 ${f(percentile(toScreen, 0.95))} ms (host, HTTP, viewer page)`);
    const split = (name, values) => console.log(`    ${name.padEnd(44)} p50 ${f(percentile(values, 0.5))}  p95 ${f(percentile(values, 0.95))} ms`);
    const inDrag = publishes.filter((p) => p.t >= steps[0] && shown[p.revision] && hops[p.revision]);
    const hop = (from, to) => inDrag.map((p) => to(p) - from(p)).filter(Number.isFinite);
    const h = (p) => hops[p.revision];
    const sortedArrivals = (p) => [...(arrivals.get(p.revision) ?? [])].sort((a, b) => a - b);
    const buildTotal = builds.reduce((a, b) => a + b, 0);
    console.log(`  building ${builds.length} messages: p50 ${f(percentile(builds, 0.5))}  p95 ${f(percentile(builds, 0.95))} ms; of all build time ${buildTotal.toFixed(0)} ms, reading the editor: `
      + Object.entries(sourceTimes).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', '));
    console.log(`  each published revision (${inDrag.length}), hop by hop:`);
    split('publish → host answered the editor', hop((p) => p.t, (p) => replies[p.revision]));
    split('publish → first HTTP viewer read it', hop((p) => p.t, (p) => sortedArrivals(p)[0]));
    split('publish → median HTTP viewer read it', hop((p) => p.t, (p) => sortedArrivals(p)[Math.floor(sortedArrivals(p).length / 2)]));
    split('publish → last HTTP viewer read it', hop((p) => p.t, (p) => sortedArrivals(p).at(-1)));
    split('publish → viewer page poll answered', hop((p) => p.t, (p) => h(p).answered));
    split('  of which the poll left after the publish', hop((p) => p.t, (p) => Math.max(p.t, h(p).left)));
    split('poll answered → parsed', hop((p) => h(p).answered, (p) => h(p).parsed));
    split('parsed → apply started', hop((p) => h(p).parsed, (p) => h(p).started));
    split('apply (objects set; drawn at the next frame)', hop((p) => h(p).started, (p) => h(p).applied));
    split('applied → drawn, next frame', hop((p) => h(p).applied, (p) => shown[p.revision]));
    console.log(`  on CPU by process/thread over the drag, ms (and waiting for a CPU while ready; bench's own node ${((selfCpu.user + selfCpu.system) / 1000).toFixed(0)} ms):`);
    console.log('    ' + threadText(threadCpuSince(threadsBefore, threadsAfter), 14));
    console.log(`    the same drag with no show: ${threadText(bareThreads, 6)}`);
    console.log(`drag frame to frame, showing    p50 ${f(percentile(frames, 0.5))}  p95 ${f(percentile(frames, 0.95))} ms`);
    console.log(`floor: the same drag, no show   p50 ${f(percentile(bareFrames, 0.5))}  p95 ${f(percentile(bareFrames, 0.95))} ms`);
    console.log(`floor: the viewer page redrawing its ${objects} objects once   p50 ${f(percentile(viewerRender, 0.5))} ms`);
    console.log(`floor: bare loopback long poll, bare Chromium page, ${HTTP_VIEWERS} pollers, same-size message to the next frame   p50 ${f(bare.p50)}  p95 ${f(bare.p95)} ms  (${bare.count} messages)`);
  } finally {
    if (viewers) await viewers.stop();
    await app.stop();
    await browser.close();
  }
}
