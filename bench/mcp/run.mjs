// Latency of agent calls through `quillmark --mcp`: 1,000 sequential requests each of
// `tools/list` (answered by the stdio server alone) and `workspace_list` (through the
// loopback bridge of a running desktop instance). Prints p50 and p99 in milliseconds.
// Run under a display: xvfb-run -a dbus-run-session node bench/mcp/run.mjs
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const quillmark = process.env.QUILLMARK_BINARY ?? join(root, 'build', 'quillmark');
const calls = Number(process.env.CALLS ?? 1000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const appdata = mkdtempSync(join(tmpdir(), 'quillmark-bench-mcp-'));
const env = { ...process.env, APPDATA: appdata, QUILLMARK_AUTOMATION: '1' };
delete env.DRIFTPAD_MCP_BRIDGE;

const desktop = spawn(quillmark, [], { env, stdio: ['ignore', 'ignore', 'inherit'] });
const bridgeFile = join(appdata, 'app.quillmark.desktop', 'mcp-bridge.json');
for (let waited = 0; !existsSync(bridgeFile); waited += 50) {
  if (waited > 30000) throw new Error('the desktop bridge did not start');
  await sleep(50);
}

const server = spawn(quillmark, ['--mcp'], { env, stdio: ['pipe', 'pipe', 'inherit'] });
const lines = createInterface({ input: server.stdout });
const waiting = [];
lines.on('line', (line) => waiting.shift()?.(line));
let nextId = 1;
function request(method, params) {
  return new Promise((resolveLine) => {
    waiting.push(resolveLine);
    server.stdin.write(JSON.stringify({ jsonrpc: '2.0', id: nextId++, method, params }) + '\n');
  });
}

async function measure(label, method, params, check) {
  for (let i = 0; i < 20; i++) await request(method, params); // warm-up
  const times = [];
  for (let i = 0; i < calls; i++) {
    const started = process.hrtime.bigint();
    const line = await request(method, params);
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
    if (i === 0) check(JSON.parse(line));
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`${label.padEnd(16)} calls ${calls}  p50 ${at(0.5).toFixed(3)} ms  p99 ${at(0.99).toFixed(3)} ms  max ${times.at(-1).toFixed(3)} ms`);
}

await request('initialize', { protocolVersion: '2025-06-18' });
await measure('tools/list', 'tools/list', {}, (reply) => {
  if (reply.result.tools.length !== 15) throw new Error('unexpected catalogue');
});
await measure('workspace_list', 'tools/call', { name: 'workspace_list', arguments: {} }, (reply) => {
  if (reply.result.isError) throw new Error(reply.result.content[0].text);
});
console.log('target: workspace_list p99 under 5 ms');

server.stdin.end();
desktop.kill('SIGTERM');
await sleep(300);
