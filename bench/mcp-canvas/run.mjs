// Round trips of the agent's drawing tools through `quillmark --mcp` into the running
// editor page: canvas_add_elements with 100 elements (on an empty drawing each time)
// and canvas_get_state on a 2,000-object drawing, p50/p95 in milliseconds. Beside them
// the floor: a trivial forwarded tool (live_control status), which crosses the same
// stdio server, loopback bridge, host event and mcp_reply but does no drawing work.
// Beside each figure: the on-CPU time of the editor's page thread and the UI process
// during the call, which other work on a shared machine inflates far less.
// Run under a display: xvfb-run -a dbus-run-session node bench/mcp-canvas/run.mjs
import { loadavg, cpus } from 'node:os';
import { cpuNow, processMs } from '../lib/cpu-time.mjs';
import { sleep, startMcpSession } from '../lib/mcp-session.mjs';

const calls = Number(process.env.CALLS ?? 60);
const { desktop, request, close } = await startMcpSession({
  settings: { launchMode: 'blank', autoSave: false, language: 'en' }, env: { QUILLMARK_LAN_BIND: '127.0.0.1' },
});

/** Calls a tool; answers the parsed JSON text of its result, or throws its error. */
async function tool(name, args = {}) {
  const reply = JSON.parse(await request('tools/call', { name, arguments: args }));
  const result = reply.result;
  if (!result || result.isError) throw new Error(`${name}: ${result?.content?.[0]?.text ?? JSON.stringify(reply.error)}`);
  return JSON.parse(result.content[0].text);
}

const percentile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

async function measure(label, run, between = async () => {}) {
  for (let i = 0; i < 5; i++) { await run(); await between(); } // warm-up
  const times = [];
  const onCpu = [];
  for (let i = 0; i < calls; i++) {
    const cpuBefore = cpuNow(desktop.pid).page + processMs(desktop.pid);
    const started = process.hrtime.bigint();
    await run();
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
    onCpu.push(cpuNow(desktop.pid).page + processMs(desktop.pid) - cpuBefore);
    await between();
  }
  times.sort((a, b) => a - b);
  onCpu.sort((a, b) => a - b);
  console.log(`${label.padEnd(34)} calls ${calls}  p50 ${percentile(times, 0.5).toFixed(1).padStart(6)} ms  p95 ${percentile(times, 0.95).toFixed(1).padStart(6)} ms  max ${times.at(-1).toFixed(1).padStart(6)} ms`
    + `  | on CPU (page thread + UI process) p50 ${percentile(onCpu, 0.5).toFixed(1).padStart(6)} ms`);
}

await request('initialize', { protocolVersion: '2024-11-05' });
// The page answers once it has booted.
for (let tries = 0; ; tries++) {
  try { await tool('live_control', { action: 'status' }); break; } catch (error) {
    if (tries > 10) throw error;
    await sleep(500);
  }
}

const hundred = Array.from({ length: 100 }, (_, i) => (
  i % 4 === 0 ? { type: 'rectangle', left: (i % 10) * 180, top: Math.floor(i / 10) * 120 }
    : i % 4 === 1 ? { type: 'ellipse', left: (i % 10) * 180, top: Math.floor(i / 10) * 120, fill: '#fde68a' }
      : i % 4 === 2 ? { type: 'text', left: (i % 10) * 180 + 80, top: Math.floor(i / 10) * 120 + 50, text: `Item ${i}` }
        : { type: 'arrow', x1: (i % 10) * 180, y1: Math.floor(i / 10) * 120, x2: (i % 10) * 180 + 150, y2: Math.floor(i / 10) * 120 + 90 }
));

console.log(`load average before: ${loadavg().map((l) => l.toFixed(2)).join(' ')} (${cpus().length} cores)`);
await measure('floor: live_control status', () => tool('live_control', { action: 'status' }));
await measure('canvas_add_elements (100, empty)', async () => {
  const { added } = await tool('canvas_add_elements', { elements: hundred });
  if (added.length !== 100) throw new Error('not all added');
}, async () => {
  await tool('canvas_delete_elements', { clear_all: true });
  await sleep(100);
});

for (let i = 0; i < 20; i++) await tool('canvas_add_elements', { elements: hundred });
const { count } = await tool('canvas_get_state');
if (count !== 2000) throw new Error(`expected 2,000 objects, have ${count}`);
await measure('floor again (2,000 objects open)', () => tool('live_control', { action: 'status' }));
await measure('canvas_get_state (2,000 objects)', () => tool('canvas_get_state'));
let addedIds = [];
await measure('canvas_add_elements (100 on 2,000)', async () => {
  addedIds = (await tool('canvas_add_elements', { elements: hundred })).added.map((s) => s.id);
}, async () => {
  // Back to 2,000 objects, and the redraw that follows given time to finish.
  await tool('canvas_delete_elements', { ids: addedIds });
  await sleep(400);
});
console.log(`load average after: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
console.log('target: canvas_add_elements (100) and canvas_get_state (2,000) p95 under 150 ms');

await close();
