// Starts the real application under the current X display through WebKitWebDriver
// and drives it: scripts in the page, screenshots through WebDriver, real pointer and
// key input through xdotool (WebDriver here cannot synthesise input).
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync, mkdirSync, readFileSync, existsSync, appendFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../../..');
export const binary = process.env.QUILLMARK_BINARY ?? join(repoRoot, 'build', 'quillmark');
export const artifacts = process.env.QUILLMARK_E2E_ARTIFACTS ?? join(repoRoot, 'tests', 'e2e', 'artifacts');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on('error', reject);
  });
}

function childPids(parent) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === parent) pids.push(Number(entry));
    } catch {}
  }
  return pids;
}

function isZombie(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
  } catch {
    return true;
  }
}

export function tempFolder(prefix = 'quillmark-e2e-') {
  return mkdtempSync(join(tmpdir(), prefix));
}

export const APP_ID = 'app.quillmark.desktop';

/** Settings that start on a blank English drawing, light paper, no rulers; `changes` win. */
export function blankStartSettings(changes = {}) {
  return {
    launchMode: 'blank', appearance: 'light', chromeTheme: 'dark', language: 'en', defaultBackground: 'paper',
    showRulers: false, defaultStrokeWidth: 5, autoSave: false, launcherView: 'cards', maxOpenTabs: 20, ...changes,
  };
}

/** A new application data folder holding `settings` as its settings file. */
export function appdataWith(settings) {
  const appdata = tempFolder();
  mkdirSync(join(appdata, APP_ID), { recursive: true });
  writeFileSync(join(appdata, APP_ID, 'settings.json'), JSON.stringify(settings, null, 2));
  return appdata;
}

/** Environment every test instance gets; the caller's entries win. */
function baseEnvironment(appdata, dialogs, extra) {
  return {
    ...process.env,
    APPDATA: appdata,
    QUILLMARK_TEST_DIALOGS: dialogs,
    QUILLMARK_TEST_OPENER_LOG: join(appdata, 'opener.log'),
    QUILLMARK_LAN_BIND: '127.0.0.1',
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    ...extra,
  };
}

export class App {
  /**
   * options.args: command-line arguments; options.env: extra environment;
   * options.appdata: an application data root (a new temporary one by default);
   * options.singleInstance: keep the single-instance guard on.
   */
  static async start(options = {}) {
    const appdata = options.appdata ?? tempFolder();
    const dialogs = join(appdata, 'dialogs.jsonl');
    if (!existsSync(dialogs)) writeFileSync(dialogs, '');
    const port = await freePort();
    const env = baseEnvironment(appdata, dialogs, {
      QUILLMARK_AUTOMATION: '1',
      ...(options.singleInstance ? { QUILLMARK_SINGLE_INSTANCE: '1' } : {}),
      ...options.env,
    });
    const stderr = [];
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    driver.stderr.on('data', (chunk) => stderr.push(chunk.toString()));
    driver.stdout.on('data', (chunk) => stderr.push(chunk.toString()));
    const app = new App(driver, port, appdata, dialogs, stderr);
    await app.#waitForDriver();
    const capabilities = {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: options.args ?? [] },
        },
      },
    };
    const session = await app.#request('POST', '/session', capabilities);
    app.sessionId = session.sessionId;
    await app.waitFor(() => app.execute('return document.documentElement.dataset.booted === "true"'), { what: 'the editor page to boot' });
    return app;
  }

  constructor(driver, port, appdata, dialogs, stderr) {
    this.driver = driver;
    this.port = port;
    this.appdata = appdata;
    this.dialogs = dialogs;
    this.stderr = stderr;
    this.sessionId = null;
  }

  async #waitForDriver() {
    for (let i = 0; i < 100; i++) {
      try {
        const response = await fetch(`http://127.0.0.1:${this.port}/status`);
        if (response.ok) return;
      } catch {}
      await sleep(100);
    }
    throw new Error('WebKitWebDriver did not start');
  }

  async #request(method, path, body) {
    const response = await fetch(`http://127.0.0.1:${this.port}${path}`, {
      method,
      headers: body ? { 'Content-Type': 'application/json' } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    const data = await response.json().catch(() => ({}));
    if (!response.ok) {
      const message = data?.value?.message ?? JSON.stringify(data);
      throw new Error(`WebDriver ${method} ${path}: ${message}`);
    }
    return data.value;
  }

  session(path) {
    return `/session/${this.sessionId}${path}`;
  }

  /** Runs a function body in the current window's page; returns its JSON result. */
  execute(script, args = []) {
    return this.#request('POST', this.session('/execute/sync'), { script, args });
  }

  /** How long a page script may run (WebDriver's default is 30 s). */
  setScriptTimeout(ms) {
    return this.#request('POST', this.session('/timeouts'), { script: ms });
  }

  /** Calls a host command from the current window's page through the real channel. */
  async invoke(cmd, args) {
    const outcome = await this.#request('POST', this.session('/execute/async'), {
      script: `const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.host.postMessage(arguments[0])
          .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: error instanceof Error ? error.message : String(error) }));`,
      args: [args === undefined ? { cmd } : { cmd, args }],
    });
    return outcome;
  }

  /** Collects host events of the given names in the current page for later reading. */
  async recordEvents(names) {
    await this.execute(`
      window.__e2eEvents = window.__e2eEvents || [];
      const hub = window.__quillmarkHost;
      if (!window.__e2eWrapped) {
        const dispatch = hub.dispatch.bind(hub);
        hub.dispatch = (event, payload) => { window.__e2eEvents.push({ event, payload }); dispatch(event, payload); };
        window.__e2eWrapped = true;
      }`);
    return names;
  }

  events() {
    return this.execute('return window.__e2eEvents || []');
  }

  windowHandles() {
    return this.#request('GET', this.session('/window/handles'));
  }

  currentHandle() {
    return this.#request('GET', this.session('/window'));
  }

  switchTo(handle) {
    return this.#request('POST', this.session('/window'), { handle });
  }

  /** Switches to the window whose page URL ends with the given page name. */
  async switchToPage(page, { timeout = 10000 } = {}) {
    const deadline = Date.now() + timeout;
    while (Date.now() < deadline) {
      for (const handle of await this.windowHandles()) {
        await this.switchTo(handle);
        const url = await this.execute('return location.href').catch(() => '');
        if (url.endsWith(`/${page}`)) return handle;
      }
      await sleep(200);
    }
    throw new Error(`no window shows ${page}`);
  }

  async screenshot(name) {
    const data = await this.#request('GET', this.session('/screenshot'));
    mkdirSync(artifacts, { recursive: true });
    const file = join(artifacts, `${name}.png`);
    writeFileSync(file, Buffer.from(data, 'base64'));
    return file;
  }

  async waitFor(check, { timeout = 15000, interval = 100, what = 'a condition' } = {}) {
    const deadline = Date.now() + timeout;
    let last;
    while (Date.now() < deadline) {
      try {
        last = await check();
        if (last) return last;
      } catch (error) {
        last = error;
      }
      await sleep(interval);
    }
    throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
  }

  /** Queues native dialog answers: a path string, or null for a cancel. */
  scriptDialogs(...answers) {
    for (const answer of answers) {
      appendFileSync(this.dialogs, JSON.stringify(answer === null ? { cancel: true } : { path: answer }) + '\n');
    }
  }

  dialogLog() {
    const file = `${this.dialogs}.log`;
    if (!existsSync(file)) return [];
    return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
  }

  /**
   * The visible X window ids whose title matches exactly; without a title, the main
   * window, whose title is "Quillmark" or "<drawing> — Quillmark".
   */
  async xWindows(title) {
    const pattern = title === undefined ? '(^| — )Quillmark$' : `^${title}$`;
    try {
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', pattern]);
      return stdout.split('\n').filter(Boolean);
    } catch {
      return [];
    }
  }

  /** Screen position of the page's (0, 0) in the window with that title. */
  async pageOrigin(title) {
    // A search now and then comes back empty under load; ask again before giving up.
    const id = await this.waitFor(async () => (await this.xWindows(title))[0], { timeout: 3000, interval: 50 })
      .catch(() => { throw new Error(`no X window titled ${title}`); });
    const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', id]);
    const geometry = Object.fromEntries(stdout.split('\n').filter(Boolean).map((line) => line.split('=')));
    const inner = await this.execute('return [window.innerWidth, window.innerHeight]');
    // The menu bar sits above the web view; the view fills the rest of the client area.
    const guess = { x: Number(geometry.X), y: Number(geometry.Y) + Number(geometry.HEIGHT) - inner[1] };
    // Window decorations differ between window managers: check where the page sees the pointer.
    await this.execute(`window.__e2eSeen = null;
      window.__e2eProbe?.abort();
      window.__e2eProbe = new AbortController();
      window.addEventListener('pointermove', (e) => { window.__e2eSeen = [e.clientX, e.clientY]; },
        { capture: true, signal: window.__e2eProbe.signal });`);
    // A first move elsewhere makes sure the probe's own move is reported. The page may
    // see that first move too, so only a position nearer the probe than it counts.
    const probe = [Math.round(inner[0] / 2), Math.round(inner[1] / 2)];
    const away = [Math.round(probe[0] / 2), Math.round(probe[1] / 2)];
    await run('xdotool', ['mousemove', String(guess.x + away[0]), String(guess.y + away[1])]);
    await run('xdotool', ['mousemove', String(guess.x + probe[0]), String(guess.y + probe[1])]);
    const distance = (a, b) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]);
    const seen = await this.waitFor(async () => {
      const at = await this.execute('return window.__e2eSeen');
      return at && distance(at, probe) < distance(at, away) ? at : null;
    }, { timeout: 3000, what: 'the pointer probe' }).catch(() => null);
    await this.execute('window.__e2eProbe.abort()');
    if (seen) {
      guess.x += probe[0] - seen[0];
      guess.y += probe[1] - seen[1];
    }
    return { id, ...guess };
  }

  async activate(title) {
    const [id] = await this.xWindows(title);
    if (id) await run('xdotool', ['windowactivate', '--sync', id]).catch(() => {});
  }

  /** Real pointer input: a list of xdotool arguments relative to the page origin. */
  async pointer(steps, title) {
    const origin = await this.pageOrigin(title);
    for (const step of steps) {
      if (step.move) {
        await run('xdotool', ['mousemove', String(origin.x + step.move[0]), String(origin.y + step.move[1])]);
      } else if (step.down) {
        await run('xdotool', ['mousedown', String(step.down)]);
      } else if (step.up) {
        await run('xdotool', ['mouseup', String(step.up)]);
      } else if (step.click) {
        await run('xdotool', ['click', String(step.click)]);
      } else if (step.wheel) {
        // Buttons 4/5 scroll vertically.
        await run('xdotool', ['click', '--repeat', String(step.repeat ?? 1), String(step.wheel === 'up' ? 4 : 5)]);
      } else if (step.keydown) {
        await run('xdotool', ['keydown', step.keydown]);
      } else if (step.keyup) {
        await run('xdotool', ['keyup', step.keyup]);
      }
      if (step.pause) await sleep(step.pause);
    }
  }

  /** Real key input to the focused window, e.g. "ctrl+w", "F11". */
  async key(...combos) {
    for (const combo of combos) await run('xdotool', ['key', '--clearmodifiers', combo]);
  }

  async stop() {
    // The editor may hold its window open over unsaved drawings; end the application
    // the way the desktop does (SIGTERM runs its normal exit step) and let it finish
    // before the driver goes.
    const launched = childPids(this.driver.pid);
    for (const pid of launched) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {}
    }
    const deadline = Date.now() + 10000;
    while (launched.some((pid) => existsSync(`/proc/${pid}`) && !isZombie(pid)) && Date.now() < deadline) await sleep(50);
    try {
      if (this.sessionId) await this.#request('DELETE', this.session(''));
    } catch {}
    this.driver.kill('SIGTERM');
    await sleep(200);
  }
}

/** Runs a test body with a started app, keeping a screenshot when it fails. */
export async function withApp(t, options, body) {
  const app = await App.start(options);
  try {
    await body(app);
  } catch (error) {
    const name = (t.fullName ?? t.name ?? 'failure').replace(/[^\w.-]+/g, '_');
    await app.screenshot(`FAILED-${name}`).catch(() => {});
    const log = app.stderr.join('');
    if (log) console.error(`--- application stderr (${name}) ---\n${log.slice(-4000)}`);
    throw error;
  } finally {
    await app.stop();
  }
}

/**
 * As `withApp`, ending with the window destroyed the way the page does after
 * "Discard": for tests that leave unsaved drawings open.
 */
export function withAppDiscarding(t, options, body) {
  return withApp(t, options, async (app) => {
    try {
      await body(app);
    } finally {
      await app.execute("window.webkit.messageHandlers.shell.postMessage({ op: 'destroy' })").catch(() => {});
    }
  });
}

/** The page coordinates of the centre of the first element matching `selector`, once it exists and is enabled. */
export function centreOf(app, selector) {
  return app.waitFor(() => app.execute(`
    const element = document.querySelector(${JSON.stringify(selector)});
    if (!element || element.disabled) return null;
    const r = element.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`), { what: selector });
}

/** Starts the application without WebDriver (for run-mode and single-instance tests). */
export function launch(args, { env = {}, appdata, cwd } = {}) {
  const folder = appdata ?? tempFolder();
  const child = spawn(binary, args, {
    cwd,
    env: baseEnvironment(folder, join(folder, 'dialogs.jsonl'), env),
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const output = { stdout: '', stderr: '' };
  child.stdout.on('data', (c) => (output.stdout += c));
  child.stderr.on('data', (c) => (output.stderr += c));
  const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal })));
  return { child, output, exited, appdata: folder };
}
