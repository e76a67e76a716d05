// Latency of agent calls through `quillmark --mcp`: 1,000 sequential requests each of
// `tools/list` (answered by the stdio server alone) and `workspace_list` (through the
// loopback bridge of a running desktop instance). Prints p50 and p99 in milliseconds.
// Run under a display: xvfb-run -a dbus-run-session node bench/mcp/run.mjs
import { startMcpSession } from '../lib/mcp-session.mjs';

const calls = Number(process.env.CALLS ?? 1000);
const { request, close } = await startMcpSession();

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

await close();
