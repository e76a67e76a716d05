import { afterEach, describe, expect, it } from 'vitest';
import { commands } from 'vitest/browser';
import {
  frameData, newIdentity, openKeyBox, pairingKey, publicKeyText, unseal,
} from '../../../shared/public-show/crypto';
import { ChunkAssembler, unpackFrame } from '../../../shared/public-show/packet';
import type { PublicFrame, PublicSnapshot } from '../../../shared/public-show/public-scene';
import { PublicSceneState } from '../../../shared/public-show/scene-state';
import { PublicShowClient, type IncomingComment } from './public-show-client';

declare module 'vitest/browser' {
  interface BrowserCommands {
    startRelay(options?: string[]): Promise<number>;
    stopRelay(port: number): Promise<string[]>;
  }
}

const MARKER = 'SCENE-MARKER-5e1f';
declare const __LIVE_PAGE__: string;
const LIVE_PAGE = __LIVE_PAGE__;
const id = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

/** A viewer as the live page is one: joins, pairs, opens frames and applies them. */
class TestViewer {
  readonly state = new PublicSceneState();
  readonly messages: Record<string, unknown>[] = [];
  readonly chunks: { sequence: number; index: number; count: number }[] = [];
  admittedAt = 0;
  opened: Promise<void> = Promise.resolve();
  sendJoin: () => void = () => {};
  private socket!: WebSocket;
  private key: CryptoKey | null = null;
  private roomId = '';
  private readonly assembler = new ChunkAssembler();
  private work: Promise<void> = Promise.resolve();

  static async prepare(): Promise<{ identity: CryptoKeyPair; publicKey: string }> {
    const identity = await newIdentity();
    return { identity, publicKey: await publicKeyText(identity) };
  }

  /** Opens the socket; `join` goes out when it opens, or with `sendJoin()` when `deferJoin`. */
  static join(port: number, code: string, { identity, publicKey }: { identity: CryptoKeyPair; publicKey: string }, deferJoin = false): TestViewer {
    const viewer = new TestViewer();
    viewer.sendJoin = () => viewer.socket.send(JSON.stringify({ type: 'join', publicKey }));
    let pairing: Promise<CryptoKey> | null = null;
    let viewerId = '';
    viewer.socket = new WebSocket(`ws://127.0.0.1:${port}/api/presentation/connect?code=${code.slice(0, 4)}-${code.slice(4)}`);
    viewer.socket.binaryType = 'arraybuffer';
    viewer.opened = new Promise((resolve) => { viewer.socket.onopen = () => resolve(); });
    if (!deferJoin) void viewer.opened.then(() => viewer.sendJoin());
    viewer.socket.onmessage = (event) => {
      if (typeof event.data !== 'string') {
        const view = new DataView(event.data as ArrayBuffer);
        viewer.chunks.push({ sequence: view.getUint32(0), index: view.getUint16(4), count: view.getUint16(6) });
        const frame = viewer.assembler.add(event.data as ArrayBuffer);
        if (frame) viewer.work = viewer.work.then(() => viewer.open(frame.sequence, frame.sealed));
        return;
      }
      const message = JSON.parse(event.data);
      viewer.messages.push(message);
      if (message.type === 'waiting') {
        viewerId = message.viewerId;
        viewer.roomId = message.roomId;
        pairing = pairingKey(identity.privateKey, message.hostKey, message.roomId, viewerId);
      }
      if (message.type === 'admitted') {
        viewer.admittedAt = performance.now();
        viewer.work = viewer.work.then(async () => {
          viewer.key = await openKeyBox(message.keyBox, await pairing!, viewer.roomId, viewerId);
        });
      }
    };
    return viewer;
  }

  private async open(sequence: number, sealed: Uint8Array): Promise<void> {
    if (!this.key) return;
    const packet = await unseal(this.key, sealed, frameData(this.roomId, sequence));
    this.state.apply(JSON.parse(await unpackFrame(packet)) as PublicFrame);
  }

  comment(text: string): void {
    this.socket.send(JSON.stringify({ type: 'comment', text, author: 'Ana' }));
  }

  close(): void {
    this.socket.close();
  }
}

async function until(condition: () => boolean, what: string, ms = 10_000): Promise<void> {
  const end = performance.now() + ms;
  while (!condition()) {
    if (performance.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

describe('PublicShowClient with the relay service', () => {
  let port = 0;
  let client: PublicShowClient | null = null;
  const viewers: TestViewer[] = [];
  afterEach(async () => {
    client?.stop();
    for (const viewer of viewers.splice(0)) viewer.close();
    if (port) await commands.stopRelay(port);
    port = 0;
  });

  it('streams an encrypted scene to admitted viewers in batches of ten, patches as it changes, and carries comments back', async () => {
    // Uncompressed, so the large frame below has the size it is written with.
    port = await commands.startRelay(['--no-gzip']);
    let scene: PublicSnapshot = {
      objects: { [id(1)]: { type: 'textbox', text: MARKER, left: 10 } }, order: [id(1)], background: 'paper', preview: '',
      viewport: { x: 400, y: 300, zoom: 1, width: 800, height: 600 },
    };
    const comments: IncomingComment[] = [];
    const sent: number[] = [];
    client = new PublicShowClient({
      baseAddress: `http://127.0.0.1:${port}/`,
      snapshot: async () => structuredClone(scene),
      onState: () => {},
      onComment: (comment) => comments.push(comment),
      onDisconnected: () => {},
    });
    const state = await client.start(80);
    expect(state.code).toMatch(/^[A-Z0-9]{8}$/);
    expect(state.invitation).toBe(`http://127.0.0.1:${port}/live/#${state.code!.slice(0, 4)}-${state.code!.slice(4)}`);

    // Eleven at once: one batch of ten, the eleventh 100 ms later. The sockets open first and
    // the joins leave together, so all eleven requests meet the presenter inside one window.
    const keys = await Promise.all(Array.from({ length: 11 }, () => TestViewer.prepare()));
    for (const key of keys) viewers.push(TestViewer.join(port, state.code!, key, true));
    await Promise.all(viewers.map((v) => v.opened));
    for (const viewer of viewers) viewer.sendJoin();
    await until(() => viewers.every((v) => v.admittedAt > 0), 'all eleven admitted');
    const times = viewers.map((v) => v.admittedAt).sort((a, b) => a - b);
    const batches = [1];
    for (let i = 1; i < times.length; i++) {
      if (times[i] - times[i - 1] >= 50) batches.push(1);
      else batches[batches.length - 1] += 1;
    }
    expect(batches).toEqual([10, 1]);
    await until(() => viewers.every((v) => v.state.current !== null), 'the first scene everywhere');
    expect(viewers[10].state.current!.objects[id(1)].text).toBe(MARKER);

    // A change travels as a patch and lands in every viewer's copy.
    scene = { ...scene, objects: { [id(1)]: { type: 'textbox', text: MARKER, left: 99 } } };
    client.notifyChanged();
    await until(() => viewers.every((v) => v.state.current?.objects[id(1)].left === 99), 'the patch everywhere');

    // A frame of 150,000 bytes after encryption goes out as three chunks 0, 1, 2 of 3.
    sent.length = 0;
    const before = viewers[0].chunks.length;
    const filler = 'x'.repeat(150_000 - 300);
    scene = { ...scene, objects: { [id(1)]: { type: 'textbox', text: MARKER, left: 99, note: filler } } };
    client.notifyChanged();
    await until(() => viewers[0].state.current?.objects[id(1)].note === filler, 'the large frame');
    const large = viewers[0].chunks.slice(before).filter((c) => c.count > 1);
    expect(large.map((c) => [c.index, c.count])).toEqual([[0, 3], [1, 3], [2, 3]]);

    viewers[3].comment('hello from the back row');
    await until(() => comments.length > 0, 'the comment in the editor');
    expect(comments[0]).toMatchObject({ text: 'hello from the back row', author: 'Ana', fromHost: false });

    client.stop();
    const log = await commands.stopRelay(port);
    port = 0;
    expect(log.join('\n')).toContain('"event":"room_created"');
    expect(log.join('\n')).not.toContain(MARKER);
  });

  it('is joined by the viewer page the relay serves at the room link', async () => {
    port = await commands.startRelay(['--web-root', LIVE_PAGE]);
    let viewers = 0;
    client = new PublicShowClient({
      baseAddress: `http://127.0.0.1:${port}`,
      snapshot: async () => ({ objects: {}, order: [], background: 'grid', preview: '', viewport: { x: 0, y: 0, zoom: 1, width: 800, height: 600 } }),
      onState: (state) => { viewers = state.viewers; },
      onComment: () => {}, onDisconnected: () => {},
    });
    const { invitation } = await client.start();
    // A window of its own: the page refuses to be framed.
    const page = window.open(invitation!, '_blank');
    expect(page).not.toBeNull();
    try {
      await until(() => viewers === 1, 'the page admitted', 20_000);
    } finally {
      page!.close();
    }
  }, 30_000);

  it('fails to start with the status when the relay refuses the room', async () => {
    port = await commands.startRelay();
    client = new PublicShowClient({
      baseAddress: `http://127.0.0.1:${port}`, snapshot: async () => { throw new Error('unused'); },
      onState: () => {}, onComment: () => {}, onDisconnected: () => {},
      fetch: (input, init) => fetch(input, { ...init, body: JSON.stringify({ publicKey: 'x', protocol: 1 }) }),
    });
    await expect(client.start()).rejects.toThrow(/400/);
    expect(client.running).toBe(false);
  });
});
