// On-CPU time of a process tree, read from /proc (schedstat, nanoseconds): a
// figure the other work on a shared machine does not inflate, unlike frame
// times. Linux only.
import { readdirSync, readFileSync } from 'node:fs';

const read = (path) => { try { return readFileSync(path, 'utf8'); } catch { return ''; } };

/** Every process under `root` (its children, theirs, …). */
export function descendants(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = read(`/proc/${entry}/stat`);
    if (stat) parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
  }
  const found = [];
  const walk = (pid) => { for (const [child, parent] of parents) if (parent === pid) { found.push(child); walk(child); } };
  walk(root);
  return found;
}

const threadMs = (pid, tid) => Number(read(`/proc/${pid}/task/${tid}/schedstat`).split(' ')[0] || 0) / 1e6;
/** On-CPU milliseconds of every thread of `pid` so far. */
export function processMs(pid) {
  let sum = 0;
  try { for (const tid of readdirSync(`/proc/${pid}/task`)) sum += threadMs(pid, tid); } catch {}
  return sum;
}

/** The X server of $DISPLAY, if it runs here. */
function xServer() {
  const display = process.env.DISPLAY;
  if (!display) return null;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || !read(`/proc/${entry}/comm`).startsWith('Xvfb')) continue;
    if (read(`/proc/${entry}/cmdline`).split('\0').includes(display)) return Number(entry);
  }
  return null;
}

/**
 * Milliseconds on CPU so far, under `root`: the web process's main thread,
 * the whole web process, the other processes of the tree (the UI process,
 * GTK's copy of the page), and the X server showing it.
 */
export function cpuNow(root) {
  const now = { page: 0, web: 0, ui: 0, x: 0 };
  for (const pid of descendants(root)) {
    const ms = processMs(pid);
    if (read(`/proc/${pid}/comm`).startsWith('WebKitWebProces')) {
      now.web += ms;
      now.page += threadMs(pid, pid);
    } else now.ui += ms;
  }
  const x = xServer();
  if (x) now.x = processMs(x);
  return now;
}

export const cpuSince = (before, after) => Object.fromEntries(Object.keys(before).map((k) => [k, after[k] - before[k]]));
