// Peak resident memory of a web content process while a page call runs,
// sampled from /proc every 25 ms (Linux only): the figure that includes what
// the engine keeps outside the script heap (glyph caches, canvas buffers).
import { readFileSync } from 'node:fs';
import { descendants, processMs } from './cpu-time.mjs';

const read = (path) => { try { return readFileSync(path, 'utf8'); } catch { return ''; } };
const rssMiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(read(`/proc/${pid}/status`))?.[1] ?? 0) / 1024;
const isWebProcess = (pid) => read(`/proc/${pid}/comm`).startsWith('WebKitWebProces')
  || read(`/proc/${pid}/cmdline`).includes('--type=renderer');

/**
 * Runs `work()` (page work) and returns {pid, value}: the web content process
 * under `root` that spent the most CPU on it, the one holding the page (a
 * browser keeps spare ones).
 */
export async function pageProcess(root, work) {
  const webProcesses = () => descendants(root).filter(isWebProcess);
  const before = new Map(webProcesses().map((pid) => [pid, processMs(pid)]));
  const value = await work();
  let best = null;
  let most = -1;
  for (const pid of new Set([...before.keys(), ...webProcesses()])) {
    const spent = processMs(pid) - (before.get(pid) ?? 0);
    if (spent > most) [best, most] = [pid, spent];
  }
  if (best === null) throw new Error(`no web content process under ${root}`);
  return { pid: best, value };
}

/** Runs `work()` while sampling `pid`; resolves {value, startMiB, peakMiB}. */
export async function withPeakRss(pid, work) {
  const startMiB = rssMiB(pid);
  let peakMiB = startMiB;
  const timer = setInterval(() => { peakMiB = Math.max(peakMiB, rssMiB(pid)); }, 25);
  try {
    const value = await work();
    peakMiB = Math.max(peakMiB, rssMiB(pid));
    return { value, startMiB, peakMiB };
  } finally {
    clearInterval(timer);
  }
}
