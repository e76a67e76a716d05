// A desktop instance on a fresh application data folder and `quillmark --mcp` talking
// to it, for the agent benchmarks: raw JSON-RPC lines, one request at a time.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const quillmark = process.env.QUILLMARK_BINARY ?? join(root, 'build', 'quillmark');
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Starts both; `settings` (optional) is written as the instance's settings file first. */
export async function startMcpSession({ settings, env: extra = {} } = {}) {
  const appdata = mkdtempSync(join(tmpdir(), 'quillmark-bench-mcp-'));
  if (settings) {
    mkdirSync(join(appdata, 'app.quillmark.desktop'));
    writeFileSync(join(appdata, 'app.quillmark.desktop', 'settings.json'), JSON.stringify(settings));
  }
  const env = { ...process.env, APPDATA: appdata, QUILLMARK_AUTOMATION: '1', ...extra };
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
  /** Sends one request; resolves its answer line. */
  const request = (method, params) => new Promise((resolveLine) => {
    waiting.push(resolveLine);
    server.stdin.write(JSON.stringify({ jsonrpc: '2.0', id: nextId++, method, params }) + '\n');
  });
  const close = async () => {
    server.stdin.end();
    desktop.kill('SIGTERM');
    await sleep(300);
  };
  return { desktop, request, close };
}
