// Launch-to-boot time (median of 10) and idle memory (PSS of the process and its web
// processes) for quillmark and for a bare WebKitGTK window, measured side by side
// (the two take turns), and when each asks its web view for the page.
// Run under a display: xvfb-run -a dbus-run-session node bench/startup/run.mjs
// (RUNS=n for another count). To see where quillmark's start-up goes, run it with
// QUILLMARK_BENCH_LOG=1 QUILLMARK_BENCH_TRACE=1: it notes its milestones on stderr.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = process.env.QUILLMARK_BUILD_DIR ?? join(root, 'build');
const quillmark = process.env.QUILLMARK_BINARY ?? join(buildDir, 'quillmark');
const bare = join(buildDir, 'bench', 'bare_webkit_window');
const runs = Number(process.env.RUNS ?? 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {}
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

function pssKiB(pid) {
  let total = 0;
  for (const id of descendants(pid)) {
    try {
      const match = readFileSync(`/proc/${id}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m);
      if (match) total += Number(match[1]);
    } catch {}
  }
  return total;
}

// Starts a program and resolves with [milliseconds to boot, child, output so far] once `ready` matches its output.
function start(command, env, ready) {
  return new Promise((resolveStart, reject) => {
    const began = performance.now();
    const child = spawn(command, [], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    const onData = (chunk) => {
      text += chunk;
      if (ready.test(text)) resolveStart([performance.now() - began, child, text]);
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => reject(new Error(`${command} exited (${code}) before booting:\n${text.slice(-2000)}`)));
  });
}

// Milliseconds since process start that a program reports for `milestone` ("<milestone> after N ms").
function milestone(text, name) {
  const match = text.match(new RegExp(`${name} after (\\d+) ms`));
  return match ? Number(match[1]) : NaN;
}

const median = (values) => {
  const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};

// The two programs take turns, so a busy moment on the machine costs both alike.
async function measureBoth(programs) {
  const results = programs.map((p) => ({ ...p, times: [], requested: [], memory: 0 }));
  for (let i = 0; i < runs; i++) {
    for (const result of results) {
      const [ms, child, text] = await start(result.command, { APPDATA: mkdtempSync(join(tmpdir(), 'qm-bench-')), ...result.env }, result.ready);
      result.times.push(ms);
      result.requested.push(milestone(text, 'page requested'));
      if (i === runs - 1) {
        await sleep(3000);
        result.memory = pssKiB(child.pid);
      }
      child.removeAllListeners('exit');
      child.kill('SIGTERM');
      await new Promise((r) => child.once('exit', r));
      await sleep(300);
    }
  }
  return results;
}

const common = { NO_AT_BRIDGE: '1' };
const [app, baseline] = await measureBoth([
  { name: 'quillmark', command: quillmark, env: { ...common, QUILLMARK_AUTOMATION: '', QUILLMARK_BENCH_LOG: '1' }, ready: /page booted/ },
  { name: 'bare WebKitGTK window', command: bare, env: common, ready: /loaded/ },
]);
for (const result of [app, baseline]) {
  console.log(`${result.name.padEnd(24)} launch→boot median ${median(result.times).toFixed(0)} ms   idle PSS ${(result.memory / 1024).toFixed(1)} MiB`);
}
console.log(`page requested after (median, since each process began): quillmark ${median(app.requested).toFixed(0)} ms, bare ${median(baseline.requested).toFixed(0)} ms`);
console.log(`ratio: time ${(median(app.times) / median(baseline.times)).toFixed(2)}×, memory ${(app.memory / baseline.memory).toFixed(2)}× (target ≤ 1.2×)`);
