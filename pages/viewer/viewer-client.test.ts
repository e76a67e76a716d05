import { afterEach, describe, expect, it } from 'vitest';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { SceneReceiver } from '../shared/present/scene-receiver';
import type { SceneUpdate } from '../shared/present/scene-types';
import { ENDED_TEXT, RETRY_TEXT, ViewerClient } from './viewer-client';
import { openViewerSession, TOKEN_KEY, VIEWER_KEY } from './viewer-session';

// The viewer's loop against a real HTTP server on loopback, feeding the real
// scene receiver; only the page's drawing is left out.

const VIEW = { zoom: 1, x: 0, y: 0, width: 800, height: 600, background: 'paper', appearance: 'light' as const };
const baseline = (revision: number): SceneUpdate => ({ revision, reset: true, view: VIEW, order: [], objects: {}, extras: {}, stroke: null, pointer: null });
const delta = (revision: number): SceneUpdate => ({ revision, reset: false, order: [] });

type Handler = (req: IncomingMessage, res: ServerResponse, body: string) => void;
interface Seen { method: string; url: string; headers: IncomingMessage['headers']; body: string }

let server: Server | null = null;
afterEach(() => {
  server?.closeAllConnections();
  server?.close();
  server = null;
});

/** A loopback server answering each request with the next handler (the last one repeats). */
async function serve(handlers: Handler[]) {
  const seen: Seen[] = [];
  server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      seen.push({ method: req.method!, url: req.url!, headers: req.headers, body });
      const handler = handlers.length > 1 ? handlers.shift()! : handlers[0];
      handler(req, res, body);
    });
  });
  await new Promise<void>((resolve) => server!.listen(0, '127.0.0.1', resolve));
  return { base: `http://127.0.0.1:${(server!.address() as AddressInfo).port}/`, seen };
}

const scene = (messages: unknown[] | null, headers: Record<string, string> = {}): Handler => (_req, res) => {
  res.writeHead(messages ? 200 : 204, { 'Content-Type': 'application/json', 'X-Viewer-Count': '3', 'X-Comments-Enabled': '1', 'X-Comment-Seq': '0', ...headers });
  res.end(messages ? JSON.stringify(messages) : undefined);
};
const status = (code: number): Handler => (_req, res) => { res.writeHead(code); res.end(); };
const json = (value: unknown): Handler => (_req, res) => { res.writeHead(200, { 'Content-Type': 'application/json' }); res.end(JSON.stringify(value)); };
/** Never answers until the client gives up. */
const hang: Handler = () => {};

function client(base: string, extra: { token?: string; sleep?: (ms: number) => Promise<void>; timeoutMs?: number } = {}) {
  const log: string[] = [];
  const flown: string[] = [];
  let viewer: ViewerClient;
  const receiver = new SceneReceiver({
    showView: () => {}, showPointer: () => {}, showStroke: () => {},
    applyScene: async (m) => { log.push(`apply:${m.revision}`); viewer.applied(); },
    requestResync: () => { log.push('resync'); viewer.resync(); },
  }, () => {});
  viewer = new ViewerClient({
    base, token: extra.token ?? 'show-token', viewerId: 'v1', sink: receiver, sleep: extra.sleep, timeoutMs: extra.timeoutMs,
    view: {
      status: (text) => log.push(`status:${text}`),
      viewers: (count) => log.push(`viewers:${count}`),
      commentBar: (shown) => log.push(`bar:${shown}`),
      fly: (c) => flown.push(`${c.author}: ${c.text}`),
    },
  });
  return { viewer, receiver, log, flown };
}

const until = async (check: () => boolean, what: string) => {
  for (let i = 0; i < 1000 && !check(); i++) await new Promise((r) => setTimeout(r, 10));
  if (!check()) throw new Error(`timed out waiting for ${what}`);
};

describe('ViewerClient', () => {
  it('without a token shows the end message and asks nothing', async () => {
    const { base, seen } = await serve([scene([baseline(1)])]);
    const { viewer, log } = client(base, { token: '' });
    await viewer.run();
    expect(log).toContain(`status:${ENDED_TEXT}`);
    expect(seen).toHaveLength(0);
  });

  it('applies the baseline and the deltas after it, with the token, the viewer id and the revision seen', async () => {
    const { base, seen } = await serve([scene([baseline(4)]), scene([delta(5), delta(6)]), scene(null), status(403)]);
    const { viewer, log } = client(base);
    await viewer.run();
    expect(seen.map((s) => s.url)).toEqual([
      '/scene?since=0&commentSeq=0', '/scene?since=4&commentSeq=0', '/scene?since=6&commentSeq=0', '/scene?since=6&commentSeq=0',
    ]);
    expect(seen[0].headers.authorization).toBe('Bearer show-token');
    expect(seen[0].headers['x-viewer-id']).toBe('v1');
    expect(log.filter((l) => l.startsWith('apply'))).toEqual(['apply:4', 'apply:5', 'apply:6']);
    expect(log).toContain('viewers:3');
    expect(log).toContain('status:null');
    // The 403 ends it: bar and badge hidden, the end message shown, no more requests.
    expect(log.slice(-3)).toEqual(['bar:false', 'viewers:null', `status:${ENDED_TEXT}`]);
    expect(viewer.ended).toBe(true);
  });

  it('backs off 250, 500, 1000, 2000, 3000, 3000 ms while the server fails, and a first answer without baseline is a failure', async () => {
    const { base } = await serve([scene([delta(3)]), status(500)]);
    const delays: number[] = [];
    const { viewer, log } = client(base, {
      sleep: (ms) => { delays.push(ms); return delays.length < 6 ? Promise.resolve() : new Promise(() => {}); },
    });
    void viewer.run();
    await until(() => delays.length === 6, 'six retries');
    expect(delays).toEqual([250, 500, 1000, 2000, 3000, 3000]);
    expect(log.filter((l) => l === `status:${RETRY_TEXT}`)).toHaveLength(6);
    expect(log.some((l) => l.startsWith('apply'))).toBe(false);
  });

  it('a time-out retries after the back-off; a success resets the delay', async () => {
    const { base, seen } = await serve([hang, scene([baseline(1)]), hang, status(403)]);
    const delays: number[] = [];
    const { viewer } = client(base, { timeoutMs: 1500, sleep: async (ms) => { delays.push(ms); } });
    await viewer.run();
    expect(seen).toHaveLength(4);
    expect(delays).toEqual([250, 250]);
  });

  it('a revision gap in an answer, or a resync while a poll waits, asks again at once with since 0', async () => {
    const { base, seen } = await serve([scene([baseline(1), delta(2), delta(4)]), scene([baseline(5)]), hang, scene([baseline(9)]), status(403)]);
    const delays: number[] = [];
    const { viewer, log } = client(base, { sleep: async (ms) => { delays.push(ms); } });
    const done = viewer.run();
    await until(() => seen.length === 3, 'the waiting poll');
    viewer.resync();
    await done;
    expect(seen.map((s) => s.url.split('&')[0])).toEqual(['/scene?since=0', '/scene?since=0', '/scene?since=5', '/scene?since=0', '/scene?since=9']);
    expect(log).toContain('resync');
    expect(log.filter((l) => l.startsWith('apply'))).toEqual(['apply:5', 'apply:9']); // the gap's resync made the queued applies give up
    expect(delays).toEqual([]);
  });

  it('fetches comments when the sequence is ahead and flies only new danmaku comments', async () => {
    const comments = [
      { id: 1, text: 'one', author: '观众', danmaku: true, ts: 1, fromHost: false },
      { id: 2, text: 'quiet', author: 'Li', danmaku: false, ts: 2, fromHost: false },
      { id: 3, text: '<b>three</b>', author: '主持人', danmaku: true, ts: 3, fromHost: true },
    ];
    const { base, seen } = await serve([scene([baseline(1)], { 'X-Comment-Seq': '3' }), json({ enabled: true, comments }), hang]);
    const { viewer, flown } = client(base);
    void viewer.run();
    await until(() => flown.length === 2, 'the comments');
    expect(flown).toEqual(['观众: one', '主持人: <b>three</b>']);
    expect(seen[1].url).toBe('/comments?since=0');
    expect(viewer.lastShownComment).toBe(3);
    expect(viewer.commentSeq).toBe(3);
  });

  it('posts the trimmed text with the default author and then fetches comments; blank text posts nothing', async () => {
    const stored = { id: 1, text: 'hello', author: '观众', danmaku: true, ts: 1, fromHost: false };
    const { base, seen } = await serve([scene(null), hang]);
    const { viewer, flown } = client(base);
    void viewer.run();
    await until(() => seen.length === 2, 'the first poll');
    expect(await viewer.post('   ', 'x')).toBe(false);
    server!.removeAllListeners('request');
    server!.on('request', (req: IncomingMessage, res: ServerResponse) => {
      let body = '';
      req.on('data', (c) => (body += c));
      req.on('end', () => {
        seen.push({ method: req.method!, url: req.url!, headers: req.headers, body });
        if (req.method === 'POST') json({ ok: true, comment: stored })(req, res, body);
        else json({ enabled: true, comments: [stored] })(req, res, body);
      });
    });
    expect(await viewer.post('  hello ', '  ')).toBe(true);
    const post = seen.find((s) => s.method === 'POST')!;
    expect(post.url).toBe('/comment');
    expect(JSON.parse(post.body)).toEqual({ text: 'hello', author: '观众', danmaku: true });
    expect(post.headers.authorization).toBe('Bearer show-token');
    await until(() => flown.length === 1, 'the own comment to fly');
  });
});

describe('openViewerSession', () => {
  const memory = () => {
    const map = new Map<string, string>();
    return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), map } as unknown as Storage & { map: Map<string, string> };
  };

  it('takes the token from the fragment, stores it with a new viewer id and clears the address bar', () => {
    const store = memory();
    const urls: string[] = [];
    const session = openViewerSession({ hash: '#abc', pathname: '/', search: '?x=1' }, () => store, (u) => urls.push(u));
    expect(session.token).toBe('abc');
    expect(session.viewerId).toMatch(/^[0-9a-f]{32}$/);
    expect(urls).toEqual(['/?x=1']);
    // A reload: no fragment, same token and id, the address left alone.
    const again = openViewerSession({ hash: '', pathname: '/', search: '' }, () => store, (u) => urls.push(u));
    expect(again).toEqual(session);
    expect(urls).toHaveLength(1);
    expect(store.getItem(TOKEN_KEY)).toBe('abc');
    expect(store.getItem(VIEWER_KEY)).toBe(session.viewerId);
  });

  it('without storage uses the fragment and a fresh id; a fresh tab without fragment has no token', () => {
    const refused = () => { throw new DOMException('denied', 'SecurityError'); };
    expect(openViewerSession({ hash: '#t', pathname: '/', search: '' }, refused, () => {}).token).toBe('t');
    expect(openViewerSession({ hash: '', pathname: '/', search: '' }, () => memory(), () => {}).token).toBe('');
  });
});
